// The view's image list: one record per inline picture of the shown document (IMG, FIG, OVERLAY,
// the SRC pictures of headings, the BODY background), the table from image URL to the bitmap that
// shows it, and the drawing of a record into its element with frames, placeholder, progress bar
// and ALT text. The parser makes the records, the loader reports their data, the decoders and the
// frame attach the finished bitmaps, the view draws them.
//
// Threads: the parser thread adds records and looks bitmaps up, decode threads hand over bitmaps
// and ask for repaints, the UI thread does the rest. The list has one lock for its two arrays and
// a record one for its download counts; neither is held across a Send. Element sizes change only
// under the view's geometry lock (taken before the list's), so a layout pass never sees half a
// change, and a new pass is requested afterwards.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ptr_list.h"
#include "base/receive_buffer.h"
#include "image/img_decode_job.h"
#include "platform/event.h"
#include "platform/live_registry.h"
#include "platform/message_bus.h"
#include "view/img_area.h"
#include "view/painter.h"
#include "view/qor_rect.h"

class CQorDib;
using DibPtr = std::shared_ptr<CQorDib>;
class CQorImgCache;
struct CImgCacheEl;
namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform
class CUrl;
class CLayoutElement;
class CQorImgList;

// Alignment codes of the records (the layout and painting read them).
constexpr int kImgAlignBleedLeft = 0;
constexpr int kImgAlignLeft = 1;
constexpr int kImgAlignRight = 3;
constexpr int kImgAlignBleedRight = 4;
constexpr int kImgAlignDefault = 5;  // on the base line
constexpr int kImgAlignMiddle = 6;
constexpr int kImgAlignTop = 7;

// Flag bits of a record.
constexpr std::uint16_t kImgHasImage = 0x02;  // a picture is present or has been requested
constexpr std::uint16_t kImgLinked = 0x04;
constexpr std::uint16_t kImgIsMap = 0x08;
constexpr std::uint16_t kImgFormImage = 0x10;

// Image ids double as request ids of the downloads: 0 is the document, 1 the background, 2 a
// request that is no image. Records get 100 + n from a program-wide counter.
using ImageId = std::uint32_t;
constexpr ImageId kBackgroundImageId = 1;
constexpr ImageId kFirstImageId = 100;

// The largest value a size, border or space attribute keeps.
constexpr int kMaxImageExtent = 32767;

// An overlay drawn over a figure's picture: the overlay's own record (of the same list, not
// owned) and its position relative to the picture's inner rectangle. Width and height are as the
// OVERLAY tag gave them; drawing and hit tests take the overlay record's.
struct CImgOverlay {
    ImageId id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the layout needs of a record, copied under the list's lock: the parser thread sets the
// alignment and the figure's and caption's nodes while a pass runs.
struct CImgLayoutInfo {
    int align = kImgAlignDefault;
    POSITION figureEnd = nullptr;
    POSITION captionFirst = nullptr;
    POSITION captionLast = nullptr;
    int captionAlign = 1;      // 0 left, 1 centre, 2 right
    int captionPlacement = 0;  // 0 above, 2 below
};

// The key flags of a click on a picture: Ctrl held.
constexpr unsigned kImgKeyControl = 0x08;

// What a mouse over a picture shows.
enum class ImgCursor { kArrow, kCross, kHand };

// What a click on a picture may set going. The view implements it on the real document, forms
// and loaders; tests use fakes.
class IImgClickActions {
public:
    virtual ~IImgClickActions() = default;
    // The main document loads the URL.
    virtual void LoadUrl(const std::string& url) = 0;
    // The name and value pairs of the form, each followed by "&" (empty for an unknown form).
    virtual std::string BuildFormQuery(int formIndex) = 0;
    // The form is sent with the query (a GET's query or a URL-encoded POST's body).
    virtual void SubmitForm(const std::string& query, int formIndex) = 0;
    // A multipart form goes as a multipart body with name.x and name.y parts instead; true when
    // the form is multipart (and was sent or refused), false to send the query.
    virtual bool SubmitMultipartImage(int formIndex, const std::string& name, int x, int y) = 0;
    // The picture is fetched for the record, on a loader of its own (never the main document's,
    // whose running load or POST would be cut off).
    virtual void FetchImage(const std::string& url, ImageId id) = 0;
};

// The size of a valid bitmap (true); 0 and 0 and false for a null or dead one.
bool DibSize(const DibPtr& dib, int* width, int* height);

// What the list needs of the view that owns it. The view core implements it; tests use fakes.
class IImgListOwner {
public:
    virtual ~IImgListOwner() = default;
    // The URL image URLs are resolved against; null leaves them as written. It must not change
    // while a parse runs.
    virtual CUrl* DocumentBaseUrl() = 0;
    // The view's element list (null when there is none yet): the background record points to its
    // first node, and the ascent walk of AttachDib runs through it.
    virtual CQorPtrList* ImageElementList() = 0;
    // The lock under which element geometry changes (the layout pass writes under it).
    virtual std::mutex& GeometryMutex() = 0;
    // The link colour the page uses now (BODY LINK may change it).
    virtual ColorRef LinkColorInUse() const = 0;
    // Any thread: the rectangle (document coordinates) is repainted with its background.
    virtual void InvalidateImageRect(const QorRect& rect) = 0;
    // Any thread: a new layout pass (nothing while printing).
    virtual void RequestImageLayout() = 0;
    virtual bool IsPrinting() const = 0;
    // The handles on the bus of the main frame (decode completions go there) and of the view;
    // 0 is none.
    virtual platform::TargetHandle FrameHandle() const = 0;
    virtual platform::TargetHandle ViewHandle() const = 0;
};

// One entry of the URL table: a URL and the bitmap that shows it. Dropping the entry drops its
// reference; the image cache learns that the URL is no longer in use by this view.
class CUrlDib : public platform::QorTagged {
public:
    CUrlDib(std::string url, DibPtr dib);
    ~CUrlDib();
    CUrlDib(const CUrlDib&) = delete;
    CUrlDib& operator=(const CUrlDib&) = delete;

    std::string m_url;
    DibPtr m_dib;
};

// One image of the document. Its decoder reaches it as an IImgDecodeTarget.
class CImgListEl : public platform::QorTagged, public IImgDecodeTarget {
public:
    explicit CImgListEl(CQorImgList* list = nullptr);
    // Stops a running decoder: the counts are emptied and the data event set; then the UI
    // thread serves the bus until the decoder has sent its completion and set the done event.
    ~CImgListEl() override;
    CImgListEl(const CImgListEl&) = delete;
    CImgListEl& operator=(const CImgListEl&) = delete;

    // Download state, written by the loader's reports and the frame, read by the decoder.
    Data SnapshotData() const;
    void StoreData(long received, long total, ReceiveBufferPtr buffer);

    // IImgDecodeTarget (decode thread).
    Data DecodeData() const override { return SnapshotData(); }
    platform::Event& DataEvent() override { return m_dataEvent; }
    platform::Event& DoneEvent() override { return m_doneEvent; }
    bool IsDecodeTargetValid() const override { return m_alive.load(); }
    std::uint32_t DecodeImageId() const override { return m_id; }
    void SetDecodedKind(int kind) override { m_contentKind = kind; }
    void HandOverDib(const DibPtr& dib) override;
    void DrawPartialImage() override;
    void MarkForRedraw() override;
    void DecodeEnded() override;

    // The link of the overlay or area at (x, y) of the element, overlays first, each list from
    // its last entry; false when none is there.
    bool HitTest(int x, int y, std::string* link) const;

    bool IsLinked() const { return (m_flags & kImgLinked) != 0; }
    bool HasImage() const { return (m_flags & kImgHasImage) != 0; }

    std::string m_url;          // resolved; after a download the URL the loader finally fetched
    std::string m_link;         // resolved URL of the link around the picture, else empty
    std::string m_alt;          // ALT text; for a form image the control's NAME
    POSITION m_node = nullptr;  // the element-list node of the element that shows it
    DibPtr m_image;
    std::atomic<std::uint16_t> m_flags{0};
    int m_border = 1;
    int m_align = kImgAlignDefault;
    ImageId m_id = 0;
    std::atomic<long long> m_lastDecodeTick{0};
    platform::Event m_doneEvent{true};   // cleared while a decode thread runs
    platform::Event m_dataEvent{false};  // set whenever data arrive or the record goes
    std::thread m_decodeThread;
    std::atomic<int> m_contentKind{0};
    int m_vspace = 0;
    int m_hspace = 0;
    int m_width = 0;   // 0 or less: taken from the picture
    int m_height = 0;  // likewise
    std::atomic<bool> m_threadStarted{false};
    int m_formIndex = 0;
    std::vector<CImgOverlay> m_overlays;
    // The image-map areas of a figure's picture; the DEFAULT ones stand first, so that a search
    // from the back tries them last.
    std::vector<std::unique_ptr<CImgArea>> m_areas;
    POSITION m_figureEnd = nullptr;
    POSITION m_captionFirst = nullptr;
    POSITION m_captionLast = nullptr;
    int m_captionAlign = 1;      // 0 left, 1 centre, 2 right
    int m_captionPlacement = 0;  // 0 above, 2 below

    CQorImgList* m_list;  // the list that owns the record

private:
    // Cleared first by the destructor: a decoder then stops touching the record.
    std::atomic<bool> m_alive{true};
    mutable std::mutex m_dataMutex;
    Data m_data;
};

class CQorImgList : public platform::QorTagged {
    friend class CImgListEl;  // its hit test runs under the list's lock

public:
    // owner (not owned) may be null: then URLs stay as written, nothing is repainted or laid
    // out again, and the background record has no node. Reads ImgBorder and
    // ImagesWhileLoading.
    explicit CQorImgList(IImgListOwner* owner);
    ~CQorImgList();
    CQorImgList(const CQorImgList&) = delete;
    CQorImgList& operator=(const CQorImgList&) = delete;

    IImgListOwner* Owner() const { return m_owner; }
    // The two settings the drawing follows (tests set them).
    void SetDrawOptions(bool imgBorder, bool imagesWhileLoading);
    bool ImagesWhileLoading() const { return m_imagesWhileLoading; }

    // Records.
    //
    // The id of the first record equal in resolved URL, link text, ALT, border, sizes, node and
    // spaces, else of a new one. A negative width or height means "from the picture". Sizes,
    // border and spaces are clamped to 0..32767 in magnitude.
    ImageId FindOrAdd(const std::string& url, const std::string& link, POSITION node,
                      const std::string& alt, int border, int width, int height, int vspace,
                      int hspace);
    // A new record with id 1 for the background picture, at the first node of the element list.
    ImageId AddBackground(const std::string& url);
    // The first record with the id, or null (ids outside 1 and the range handed out so far).
    // The pointer stays valid until RemoveAll or the list goes (UI thread), or while the caller
    // is the record's decoder.
    CImgListEl* FindById(ImageId id) const;
    void SetLinked(ImageId id);
    void SetHasImage(ImageId id);
    void SetIsMap(ImageId id);
    bool IsLinked(ImageId id) const;
    bool HasImage(ImageId id) const;
    void SetAlign(ImageId id, int align);
    void SetFormImage(ImageId id, int formIndex, const std::string& controlName);
    // The element-list node at which the figure of the record ends (its close tag).
    void SetFigureEnd(ImageId id, POSITION node);
    // An image-map area of the record (a SHAPE text, the link as written, resolved here);
    // nothing for an unknown id.
    void AddArea(ImageId id, const std::string& shape, const std::string& link);
    // The caption of the figure of the record: where it begins with its alignment (0 left,
    // 1 centre, 2 right) and placement (0 above, 2 below), and where it ends.
    void SetFigureCaption(ImageId id, POSITION first, int align, int placement);
    void SetFigureCaptionEnd(ImageId id, POSITION last);
    // The record's alignment, figure and caption as they are now; false for an unknown id.
    bool LayoutInfo(ImageId id, CImgLayoutInfo* info) const;
    // Draws the overlay record over the base record at (x, y) of its inner rectangle; nothing
    // when either record is unknown (an OVERLAY outside a figure has base id 0).
    void AddOverlay(ImageId baseId, ImageId overlayId, int x, int y, int width, int height);
    // UI: every record and URL entry goes. The arrays are taken out first, so a navigation that
    // runs while a record waits for its decoder finds an empty list; a nested call returns.
    void RemoveAll();
    int RecordCount() const;

    // Bitmaps.
    //
    // The bitmap of the URL-table entry with exactly this URL.
    bool LookupDib(const std::string& url, DibPtr* dib) const;
    DibPtr SetUrlDib(const std::string& url, DibPtr dib);
    // The record shows the bitmap, which is entered in the URL table under the record's URL.
    void SetDib(ImageId id, DibPtr dib);
    // Gives a finished bitmap to every record of the URL and sizes their elements. True when at
    // least one record took it. The caller requests the layout pass afterwards.
    bool AttachDib(const std::string& url, const DibPtr& dib);
    void SetLinkColor(ColorRef colour);
    ColorRef GetLinkColor() const { return m_linkColor; }

    // Drawing (UI thread, under the geometry lock the paint holds): the record into its element
    // rectangle. The built-in placeholder stands in for a picture not (yet) there.
    void DrawImage(ImageId id, Painter& painter);

    // The loader's reports (UI thread): stores the counts and the data, wakes a waiting decoder,
    // and starts one at 21 bytes when pictures are drawn while loading (never for id 1), else
    // asks for the progress display to be drawn. 1 when the progress display was requested.
    int OnImageProgress(ImageId id, long received, long total, ReceiveBufferPtr data);
    // Starts the decode thread of the record on its current data (the frame's data handler and
    // OnImageProgress): thread-started set, done event cleared.
    void StartDecodeThread(CImgListEl* record);
    // UI: the whole data of an image's load, with the URL the loader finally fetched. A record
    // whose decoder runs already (or an unknown id) gets them as its last progress report; else
    // the record takes the URL and the data and its decoder starts.
    void OnImageData(ImageId id, const std::string& finalUrl, long length, ReceiveBufferPtr data);
    // UI: a decoder's completion for a record of this list (the frame's WM_QOR_IMGCONVERTED).
    // A failure shows the placeholder with the ALT text and caches the placeholder under the
    // URL. Unless the decoder still runs, a picture is cached and given to the records of its
    // URL, and the owner lays out again (not for the background, whose element is no picture:
    // the caller shows it as the background). False when no picture was stored.
    bool OnDecodeCompleted(CImgListEl& record, int result);

    // Mouse handling (UI thread; x and y in view coordinates, the caller holds the geometry
    // lock for the element). A move: when *once is clear, the status text is saved and the
    // picture's text shown (the link, three blanks and the picture's URL, or the link of the area
    // under the pointer alone), *once is set and the text goes to *shown. The cursor is returned
    // (kArrow for an unknown picture). StatusText is the text a move there shows.
    ImgCursor OnMouseMove(const CLayoutElement& element, int x, int y, bool* once,
                          std::string* shown = nullptr);
    bool StatusText(const CLayoutElement& element, int x, int y, std::string* text) const;
    // A released left button: an area's or overlay's link, the form image's submission, the
    // fetch of a picture not (yet) there or asked for with Ctrl, an ISMAP link with the point,
    // a plain link, or nothing. Everything it needs is copied before an action runs, and an
    // action may empty the list.
    void OnClick(const CLayoutElement& element, unsigned keyFlags, int x, int y,
                 IImgClickActions& actions);
    // The same with the point relative to the element, for a caller that has let go of the
    // geometry lock (ex and ey as copied under it).
    ImgCursor OnMouseMoveAt(ImageId id, int ex, int ey, bool* once, std::string* shown = nullptr);
    bool StatusTextAt(ImageId id, int ex, int ey, std::string* text) const;
    void OnClickAt(ImageId id, unsigned keyFlags, int ex, int ey, IImgClickActions& actions);

    // The record's bitmap (null for an unknown id).
    DibPtr ImageOf(ImageId id) const;
    // The record lets go of its bitmap (the image flag too) and shows the placeholder until a new
    // one comes; the URL table and the cache keep theirs.
    void DropImage(ImageId id);
    // The record's shown bitmap, without sizing (a decoder's background picture).
    void SetRecordImage(CImgListEl& record, const DibPtr& dib);
    // Any thread: the record's element is repainted.
    void InvalidateRecord(const CImgListEl& record);

    // The image-list record of a document archive. Storing writes a 16-bit count of the records
    // that show a picture, then for each of them, in list order, the image cache's element
    // record of that picture after adding it under the record's URL (the record's own when the
    // cache cannot hold it, so that the count always matches). Write errors throw ArchiveError.
    void Serialize(platform::ArchiveWriter& out, CQorImgCache* cache) const;
    // Loading reads the count and that many element records into images, temporaries that the
    // caller puts into the image cache once the whole archive has been read. False when the
    // record is cut short or an element is damaged or holds no picture.
    static bool Serialize(platform::ArchiveReader& in, std::vector<CImgCacheEl>* images);

    // The id counter shared by all lists.
    static ImageId NextId();
    // Tests: the counter takes the value (0 starts the run's numbering again).
    static void SetIdCounterForTests(std::uint32_t count = 0);

private:
    CImgListEl* FindByIdLocked(ImageId id) const;
    bool HitTestLocked(const CImgListEl& record, int x, int y, std::string* link) const;
    // What a move or a click at (ex, ey) of the record needs, copied under the lock.
    struct PointState {
        bool known = false;
        std::uint16_t flags = 0;
        bool hit = false;  // an overlay or area with hitLink is there
        std::string hitLink;
        std::string url;
        std::string link;
        std::string alt;
        int formIndex = 0;
        std::string StatusText() const;
    };
    PointState StateAt(ImageId id, int ex, int ey) const;
    void SetFlag(ImageId id, std::uint16_t flag);
    std::string Resolve(const std::string& url) const;
    DibPtr SetUrlDibLocked(const std::string& url, DibPtr dib);
    // The ascent of the line before the element for the alignment of an element of height 0.
    int WalkAscent(POSITION node) const;
    void SizeElement(CImgListEl& record, CLayoutElement& e);

    IImgListOwner* m_owner;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CImgListEl>> m_records;
    std::vector<std::unique_ptr<CUrlDib>> m_urlDibs;
    bool m_removing = false;
    bool m_imgBorder = true;
    bool m_imagesWhileLoading = true;
    ColorRef m_linkColor = 0;
};
