// What the document and its navigation need of the parts that live beside it: the main frame, the
// view, the loader and the document cache, and the document as those parts reach it. The document
// (CQorHtmlDoc) implements IDocument and the frame IFrameSink; the view, the loader and the cache
// implement theirs when they are built, and until then their pointers stay null, which every user
// tests. They live beside the loader so that it and the parser reach the layers above through
// them alone.
#pragma once
#include <cstddef>
#include <string>

#include "base/receive_buffer.h"
#include "base/scroll_pos.h"
#include "platform/live_registry.h"
#include "platform/message_bus.h"

class CUrl;
class IDocLoader;
namespace platform {
class ArchiveWriter;
}  // namespace platform

// The view's parser as the loader feeds it while data arrive.
class IParserFeed {
public:
    virtual ~IParserFeed() = default;
    // Stores buffer, bytes available and total size (0 or less aborts a running parse), then
    // sets data-arrived and start.
    virtual void SetData(ReceiveBufferPtr buffer, std::size_t available, long total) = 0;
    // Stores the three values without signalling (the loader then calls Restart).
    virtual void StoreData(ReceiveBufferPtr buffer, std::size_t available, long total) = 0;
    // Ends a running parse and starts a new parse of the current data (not while printing).
    virtual void Restart() = 0;
};

// The document's view, as navigation uses it.
class IDocView {
public:
    virtual ~IDocView() = default;
    virtual void ResetColors() = 0;  // back to the configured colours
    virtual void ResetPageState() = 0;
    virtual void ClearImageList() = 0;        // CQorImgList::RemoveAll
    virtual void SetPlainText(bool on) = 0;   // plain-text mode
    virtual void SetSourceMode(bool on) = 0;  // HTML-source mode
    virtual void DropFetchQueue() = 0;        // takes the image fetch queue away and deletes it
    virtual void RewindElements() = 0;
    virtual void InvalidateAll() = 0;
    virtual void Redisplay() = 0;  // shows the document again from its data
    // The position of a named anchor's element (left, top); false when the name is unknown.
    virtual bool FindAnchor(const std::string& name, int* left, int* top) = 0;
    virtual void ScrollTo(int x, int y) = 0;
    // The parser that the loader streams text into (null while there is none).
    virtual IParserFeed* GetParserFeed() { return nullptr; }
    // Forgets a pending META refresh; every navigation does this first, mail included, so a
    // refresh to a target that does not reset the page cannot come back every second.
    virtual void ClearRefresh() {}
    // The shown document as plain text in a new MemAlloc block the caller releases with
    // MemFree (see CTextExport); false when the view has no elements to render.
    virtual bool ExportText(bool quote, char** buffer, long* length) {
        (void)quote;
        (void)buffer;
        (void)length;
        return false;
    }
    // The image list's record of a document archive (the pictures the view shows, by way of
    // the image cache); false when the view has no image list. Write errors throw ArchiveError.
    virtual bool SerializeImages(platform::ArchiveWriter& out) {
        (void)out;
        return false;
    }
    // The view's handle on the message bus (0 while there is none).
    virtual platform::TargetHandle ViewHandle() const { return 0; }
    // An image's download as it arrives, and the end of it (0 and 0), for the view's image
    // record of that request id: 1 when the view shows a progress display for it. A view
    // without pictures ignores them.
    virtual int OnImageProgress(int requestId, long received, long total, ReceiveBufferPtr data) {
        (void)requestId;
        (void)received;
        (void)total;
        (void)data;
        return 0;
    }
    // The whole data of an image's load and the URL it was finally fetched from: its decode
    // starts (or a running decoder gets the rest).
    virtual void OnImageData(int requestId, const std::string& url, long length,
                             ReceiveBufferPtr data) {
        (void)requestId;
        (void)url;
        (void)length;
        (void)data;
    }
};

// A document as the loader fills it, the cache restores it and navigation starts its loads. It is
// tagged, so that a pointer kept across messages is checked before use.
class IDocument : public platform::QorTagged {
public:
    virtual ~IDocument() = default;
    // 1 when the document was shown from the cache (or a mail was sent), 0 otherwise.
    virtual int LoadURL(const std::string& text) = 0;
    virtual IDocView* GetView() const = 0;
    virtual IDocLoader* GetLoader() const = 0;
    // The address a load resolves against and updates.
    virtual CUrl* GetUrlObject() const = 0;
    virtual const std::string& GetUrl() const = 0;
    virtual void SetHeader(std::string header) = 0;
    // Copies the bytes; false when memory ran out (the document has no data then).
    virtual bool SetData(const char* bytes, std::size_t length) = 0;
    virtual void ReleaseData() = 0;
    virtual void SetScroll(int x, int y) = 0;
    // The title alone, without the frame's caption.
    virtual void SetTitleText(std::string title) = 0;
    virtual const std::string& GetTitle() const = 0;
    // Takes a page that the program made itself (the history page): the title, scroll position
    // 0,0, the URL "file:///", no header, and the bytes as data. Such a page is no place the user
    // visited, so leaving it records nothing in the history. False when memory ran out.
    virtual bool TakeGeneratedPage(const std::string& title, const std::string& page) = 0;
};

// The document's loader.
class IDocLoader {
public:
    virtual ~IDocLoader() = default;
    virtual void StartDocumentLoad(const std::string& url, IDocument* doc, IDocView* view) = 0;
    virtual void StartLoad(const std::string& url, int requestId) = 0;
    virtual void StopLoad() = 0;
    // Ends a running load without delivering anything (the window closes).
    virtual void AbandonLoad() {}
    virtual bool IsBusy() const = 0;
};

// The document cache, as navigation asks it. Contains is also asked by the parser threads.
class IDocCache {
public:
    virtual ~IDocCache() = default;
    // On a hit fills the document's data, length, header, title and scroll position.
    virtual bool Lookup(const std::string& url, IDocument* doc) = 0;
    // Whether the URL (its fragment aside) is cached; changes nothing.
    virtual bool Contains(const std::string& url) = 0;
};

// The document cache as the main frame stores every text document that arrived into it.
class IDocCacheStore {
public:
    virtual ~IDocCacheStore() = default;
    virtual void Add(const std::string& url, const ScrollPos& scroll, const std::string& title,
                     const std::string& header, const char* data, long length) = 0;
};

// What navigation asks of the main frame.
class IFrameSink {
public:
    virtual ~IFrameSink() = default;
    virtual platform::TargetHandle FrameHandle() const = 0;  // for posts to the frame
    virtual IDocument* GetMainDocument() const = 0;
    virtual void ResetFrameSets() = 0;
    virtual void HideSearchBar() = 0;
    virtual void ResetLinkToolBar() = 0;  // CHtmlToolBar::Reset
    virtual void SetUrlFieldText(const std::string& url) = 0;
    virtual void LoadNextImage(IDocView* view) = 0;
    virtual bool GetAllImgs() const = 0;
};
