// CQorHtmlDoc: one document of the browser (the main one or a frame's): its address, raw data,
// title and response header, the loader that fetches it, and LoadURL, where every navigation ends.
// It knows nothing of the GUI: the frame, the view, the loader and the cache are reached through
// their interfaces and the application's services.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/url.h"
#include "net/doc_interfaces.h"
#include "platform/live_registry.h"
#include "ui/history_list.h"

class CDocCache;

class CQorHtmlDoc : public IDocument {
public:
    CQorHtmlDoc();
    ~CQorHtmlDoc() override;
    CQorHtmlDoc(const CQorHtmlDoc&) = delete;
    CQorHtmlDoc& operator=(const CQorHtmlDoc&) = delete;

    // 1 when the document was shown from the document cache (or a mail was sent), 0 otherwise:
    // a load was started, or nothing was done.
    int LoadURL(const std::string& text) override;

    // The application's mail dialog, as mailto: addresses reach it: it gets the address, runs,
    // and returns 1 when the mail went off, 0 when it was cancelled. Without it a mailto: URL
    // does nothing.
    using MailHook = std::function<int(const std::string& to)>;
    static void SetMailHook(MailHook hook);

    // Keeps the title and hands it to the frame's caption hook.
    void SetTitle(const std::string& title);
    const std::string& GetTitle() const override { return m_title; }
    // Installed by the frame: shows a title in its caption.
    void SetTitleHook(std::function<void(const std::string&)> hook) {
        m_titleHook = std::move(hook);
    }

    // Opens a local file: a document archive is shown from its contents, any other file loads
    // as a "file:" URL. Always true.
    bool OnOpenDocument(const std::string& path);
    // Writes the document with the pictures its view shows as an archive, by way of a temporary
    // file beside path; 1 when written, 0 without a view or when writing failed (an existing
    // file is then left as it was).
    int SaveDocumentArchive(const std::string& path);
    // 0 when the file is no archive (it cannot be opened, or its tags differ), else 1: a whole
    // archive was put into the caches and its document loaded, or a damaged one was refused with
    // message 20002 and nothing changed.
    int LoadDocumentArchive(const std::string& path);
    // Writes the raw data unchanged; false when the file could not be written (an existing
    // file is then left as it was).
    bool OnSaveDocument(const std::string& path);
    // The view's elements as plain text in a new MemAlloc block the caller releases with
    // MemFree; quote starts every line after a break with '>'. 0 when there is no view, no
    // data or no element, or memory ran out.
    int ExportDocumentText(char** buffer, long* length, bool quote);
    // Writes the text without quoting; 0 when nothing could be rendered or written (an
    // existing file is then left as it was).
    int SaveAsText(const std::string& path);

    // The file types of the save dialog, numbered as the filter string lists them.
    enum SaveType { kSaveHtml = 1, kSaveText = 2, kSaveArchive = 3, kSaveAll = 4 };
    // What the save dialog answers: the chosen path and type; an empty path is Cancel.
    struct SaveChoice {
        std::string path;
        int type = kSaveHtml;
    };
    // Asks for the path: the proposed name, the filter and the default extension.
    using SaveDialog =
        std::function<SaveChoice(const std::string& proposedName, const std::string& filter,
                                 const std::string& defaultExtension)>;
    // Save As: asks the dialog, writes the document in the chosen type and hands the path to
    // the recent-file hook. The file types offered are HTML, text, archive and all files. False
    // when the write failed (cancel is no failure); the chosen file is then left as it was.
    bool OnFileSaveAs(const SaveDialog& ask);
    // The text behind the last '/' of the URL's path (the whole path when it has none).
    static std::string ProposedFileName(const std::string& url);
    // The dialog's filter, and the dialog's index of a type (0-based, as the dialog counts) back
    // to its SaveType.
    static std::string SaveFilter();
    static int SaveTypeOfFilterIndex(int index);
    // A name without an extension gets the type's ("htm" for HTML and all files, "txt", "qor").
    static std::string WithExtension(const std::string& path, int type);
    // Installed by the frame: the saved path joins the recent files.
    void SetRecentFileHook(std::function<void(const std::string&)> hook) {
        m_recentFileHook = std::move(hook);
    }
    // Fetches the document's URL again through the main document's loader, past the cache and
    // the history, and shows the view again.
    void OnReload();
    // Stops the loader when it is busy.
    void StopLoading();
    // An empty document, as at start-up: no data, address, title, header or scroll position.
    void Clear();
    // The local path of a file to open as a "file:" URL: a drive path ("C:\dir\a.htm") the way
    // the program always built it ("file:///C|/dir/a.htm"), any other path as a file URL of its
    // absolute name ("/home/u/a.htm" -> "file:///home/u/a.htm").
    static std::string FilePathToUrl(const std::string& path);

    void SetView(IDocView* view) { m_view = view; }
    IDocView* GetView() const override { return m_view; }
    void SetLoader(std::unique_ptr<IDocLoader> loader) { m_loader = std::move(loader); }
    IDocLoader* GetLoader() const override { return m_loader.get(); }

    CUrl* GetUrlObject() const override { return m_url.get(); }
    // BASE: the page names the URL its relative URLs resolve against, which becomes the
    // document's URL until the next navigation. The end of the document's load then takes a
    // differing URL for no redirection.
    void SetUrlFromBase(const std::string& url) {
        m_url->m_url = url;
        m_urlFromBase = true;
    }
    bool UrlFromBase() const { return m_urlFromBase; }
    const std::string& GetUrl() const override { return m_url->m_url; }
    const std::string& GetUrlText() const { return m_url->m_url; }

    // The response header, followed by the META lines of the page's last parse.
    const std::string& GetHeader() const { return m_header; }
    void SetHeader(std::string header) override {
        m_responseHeader = std::move(header);
        m_header = m_responseHeader + m_metaLines;
    }
    // A META line of the parse with that number: the lines of an earlier parse of the page go,
    // so that showing it again does not repeat them, and a header that the end of the load
    // stores keeps them.
    void AppendMetaLine(const std::string& text, unsigned parse) {
        if (parse != m_metaParse) m_metaLines.clear();
        m_metaParse = parse;
        m_metaLines += text;
        m_header = m_responseHeader + m_metaLines;
    }

    // The raw data: a MemAlloc block followed by ten zero bytes, or null.
    const char* GetData() const { return m_data; }
    long GetLength() const { return m_length; }
    std::string GetDataText() const;
    // Copies the bytes into a new block; the old block is released. False when memory ran out
    // (the document has no data then).
    bool SetData(const char* bytes, std::size_t length) override;
    // Takes a MemAlloc block of at least length + 10 bytes.
    void AdoptData(char* block, long length);
    void ReleaseData() override;

    ScrollPos& Scroll() { return m_scroll; }
    const ScrollPos& Scroll() const { return m_scroll; }
    void SetScroll(int x, int y) override { m_scroll = {x, y}; }
    // The title member alone (the cache restores it without a caption update).
    void SetTitleText(std::string title) override { m_title = std::move(title); }
    bool TakeGeneratedPage(const std::string& title, const std::string& page) override;
    // Whether the data are a page the program made (recorded nowhere when left).
    bool HoldsGeneratedPage() const { return m_generated; }

private:
    bool IsMainDocument() const;
    void RecordHistory(const std::string& url, const std::string& title, const ScrollPos& scroll);
    // The cache had the document: shows it from its data. Always 1.
    int ShowCachedDocument(const CUrl& resolved, bool isMain);

    ScrollPos m_scroll;
    std::unique_ptr<CUrl> m_url;
    // While an archive's document is loaded: its entry, shown by LoadURL for its URL even when
    // the document cache has no slot for it.
    const CDocCache* m_archiveEntry = nullptr;
    // Counts the navigations, so that one started while another ran (an archive a file load
    // found) keeps the address it set.
    unsigned m_navigations = 0;
    bool m_urlFromBase = false;
    std::unique_ptr<IDocLoader> m_loader;  // null until a loader is built
    std::string m_title;
    std::string m_header;
    std::string m_responseHeader;
    std::string m_metaLines;
    unsigned m_metaParse = 0;
    char* m_data = nullptr;
    long m_length = 0;
    bool m_generated = false;  // the data are the program's own page; cleared with the data

    IDocView* m_view = nullptr;
    std::function<void(const std::string&)> m_titleHook;
    std::function<void(const std::string&)> m_recentFileHook;
};
