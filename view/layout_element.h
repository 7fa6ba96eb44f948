// The layout element: one item that the layout places on its own (a run of text in one font, a
// rule, an image, an icon, a form control, a TAB stop, a table or the start of a table cell),
// with its properties. The parser fills elements, the layout gives them rectangles, painting and
// hit testing read them.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/live_registry.h"
#include "view/qor_rect.h"

class CParaStyle;
class CFontStyle;

// Flag bits of CElementProps.
constexpr std::uint32_t kElemParagraphEnd = 0x1;
constexpr std::uint32_t kElemLink = 0x2;
constexpr std::uint32_t kElemRule = 0x4;
constexpr std::uint32_t kElemLineBreak = 0x8;
constexpr std::uint32_t kElemBlink = 0x100;
constexpr std::uint32_t kElemTable = 0x200;
constexpr std::uint32_t kElemNoBreak = 0x400;
constexpr std::uint32_t kElemIcon = 0x1000;
constexpr std::uint32_t kElemImage = 0x2000;
constexpr std::uint32_t kElemTab = 0x4000;
constexpr std::uint32_t kElemTableCell = 0x8000;
constexpr std::uint32_t kElemDefinition = 0x10000;
constexpr std::uint32_t kElemCompactDefinition = 0x20000;

// Alignment of an element (of the line it closes).
constexpr int kAlignLeft = 0;
constexpr int kAlignCenter = 1;
constexpr int kAlignRight = 2;

// A form control window, as the control factory of the view knows it; 0 is none.
using ControlHandle = std::uint64_t;

// Base of the records an element may own (rule info, tab record) or point to (its table).
class CElementObject : public platform::QorTagged {
public:
    virtual ~CElementObject() = default;
};

// The CLEAR request applied when the element starts a new line.
class CClearSpec : public platform::QorBlockTagged {
public:
    enum Kind { kNone = 0, kLeft = 1, kRight = 2, kAll = 3, kEns = 4, kPixels = 5 };
    void Reset() {
        m_kind = kNone;
        m_amount = 0;
    }
    std::int8_t m_kind = kNone;
    int m_amount = 0;
};

// The characters of a text run. Most runs are single words, which are kept in the record itself;
// longer ones take a block of their own.
class CElementText {
public:
    CElementText() { SetInlineLength(0); }
    CElementText(const CElementText&) = delete;
    CElementText& operator=(const CElementText&) = delete;
    ~CElementText() { Free(); }

    CElementText& operator=(std::string_view text) {
        assign(text.data(), text.size());
        return *this;
    }
    CElementText& operator=(const std::string& text) { return *this = std::string_view(text); }
    CElementText& operator=(const char* text) { return *this = std::string_view(text); }
    void assign(const char* data, std::size_t length);
    void clear() { assign("", 0); }
    // Appends one character.
    void push_back(char c);

    bool empty() const { return size() == 0; }
    std::size_t size() const;
    const char* data() const;
    const char* c_str() const { return data(); }
    char back() const { return data()[size() - 1]; }
    std::string_view view() const { return std::string_view(data(), size()); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const CElementText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const CElementText& a, const char* b) { return a.view() == b; }
    friend bool operator==(const CElementText& a, const std::string& b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& os, const CElementText& t);

private:
    static constexpr std::size_t kInline = 15;
    static constexpr unsigned char kOnHeap = 0xFF;
    // Inline: the characters, a zero, and in the last byte kInline minus the length (0 for a
    // full buffer, where it is the terminating zero). On the heap: the pointer, the length and
    // kOnHeap in the last byte.
    bool OnHeap() const { return static_cast<unsigned char>(m_bytes[kInline]) == kOnHeap; }
    void SetInlineLength(std::size_t n) {
        m_bytes[n] = '\0';
        m_bytes[kInline] = static_cast<char>(kInline - n);
    }
    char* HeapPointer() const;
    void Free();

    char m_bytes[kInline + 1];
};

// What an element holds beside its text and marks: its formats, its link target, and the
// records that only some elements have (an id, a control window, an owned object). Elements of
// one run of text share one record; one that has an id, a control or an object has its own.
struct CElementAttrs {
    std::atomic<int> m_refs{1};
    CParaStyle* m_para = nullptr;  // not owned
    CFontStyle* m_font = nullptr;  // not owned
    std::string m_link;
    std::int32_t m_id = 0;
    ControlHandle m_control = 0;
    CElementObject* m_object = nullptr;

    bool Shareable() const { return m_id == 0 && m_control == 0 && m_object == nullptr; }
};

class CElementProps : public platform::QorBlockTagged {
public:
    CElementProps() = default;
    // Destroys a control window that still exists and releases the owned object.
    ~CElementProps();
    CElementProps(const CElementProps&) = delete;
    CElementProps& operator=(const CElementProps&) = delete;

    // Empties the text and the link target; id, alignment and flags 0; the owned object
    // released (deleted, unless the element is a table or a cell start, whose table belongs to
    // the table list); the control handle forgotten; both style pointers cleared. The clear
    // record is kept.
    void Reset();

    void SetParagraphEnd(bool on) { SetFlag(kElemParagraphEnd, on); }
    void SetLink() { m_flags |= kElemLink; }
    void SetRule() { m_flags |= kElemRule; }
    void SetLineBreak(bool on) { SetFlag(kElemLineBreak, on); }
    void SetBlink(bool on) { SetFlag(kElemBlink, on); }
    void SetTable() { m_flags |= kElemTable; }
    void SetNoBreak() { m_flags |= kElemNoBreak; }
    void SetIcon() { m_flags |= kElemIcon; }
    void SetImage() { m_flags |= kElemImage; }
    void SetTab() { m_flags |= kElemTab; }
    void SetTableCell() { m_flags |= kElemTableCell; }
    void SetDefinition() { m_flags |= kElemDefinition; }
    void SetCompactDefinition() { m_flags |= kElemCompactDefinition; }
    void ClearFlags() { m_flags = 0; }

    bool IsParagraphEnd() const { return (m_flags & kElemParagraphEnd) != 0; }
    bool IsLink() const { return (m_flags & kElemLink) != 0; }
    bool IsRule() const { return (m_flags & kElemRule) != 0; }
    bool IsLineBreak() const { return (m_flags & kElemLineBreak) != 0; }
    bool IsBlink() const { return (m_flags & kElemBlink) != 0; }
    bool IsTable() const { return (m_flags & kElemTable) != 0; }
    bool IsNoBreak() const { return (m_flags & kElemNoBreak) != 0; }
    bool IsIcon() const { return (m_flags & kElemIcon) != 0; }
    bool IsImage() const { return (m_flags & kElemImage) != 0; }
    bool IsTab() const { return (m_flags & kElemTab) != 0; }
    bool IsTableCell() const { return (m_flags & kElemTableCell) != 0; }
    bool IsDefinition() const { return (m_flags & kElemDefinition) != 0; }
    bool IsCompactDefinition() const { return (m_flags & kElemCompactDefinition) != 0; }

    // The paragraph and character formats (not owned), the HREF of the element's link, the id
    // (image id in the low 16 bits, icon number, cell position as two 16-bit halves, or the
    // height by which a control reaches below the element), the form control window (0 when
    // none) and the owned object (a rule's record, a TAB record; for a table or a cell start the
    // table, which the table list owns).
    CParaStyle* ParaStyle() const { return m_attrs ? m_attrs->m_para : nullptr; }
    CFontStyle* FontStyle() const { return m_attrs ? m_attrs->m_font : nullptr; }
    const std::string& LinkTarget() const;
    std::int32_t Id() const { return m_attrs ? m_attrs->m_id : 0; }
    ControlHandle ControlWindow() const { return m_attrs ? m_attrs->m_control : 0; }
    CElementObject* Object() const { return m_attrs ? m_attrs->m_object : nullptr; }

    void SetParaStyle(CParaStyle* style);
    void SetFontStyle(CFontStyle* style);
    void SetFormats(CParaStyle* para, CFontStyle* font);
    // Both formats and the link target at once.
    void SetFormats(CParaStyle* para, CFontStyle* font, const std::string& link);
    void SetLinkTarget(const std::string& url);
    void SetId(std::int32_t id);
    void SetControlWindow(ControlHandle window);
    // Takes the object over; an object held before is released as Reset does.
    void SetObject(CElementObject* object);
    // Takes the record that another element holds (a cell start of the same table with the same
    // formats): both then share it, and a later change of either makes a copy of its own.
    void ShareAttrsOf(const CElementProps& other);

    // Who destroys control windows (the view's control factory, on the UI thread). Without one
    // the handle is only forgotten.
    using ControlDestroyer = void (*)(ControlHandle);
    static void SetControlDestroyer(ControlDestroyer destroyer);

    std::int8_t m_align = kAlignLeft;  // for a TAB stop: the kind of tab
    std::uint32_t m_flags = 0;
    CClearSpec m_clear;
    CElementText m_text;  // the characters of a text run

private:
    void SetFlag(std::uint32_t bit, bool on) {
        if (on)
            m_flags |= bit;
        else
            m_flags &= ~bit;
    }
    // Changes the record: in place when this element alone holds it, else in a copy.
    template <class Change>
    void Modify(Change change);
    // Formats and link of a record that holds nothing else: an equal record made on this thread
    // not long ago is shared, else a new one is made (and offered for sharing).
    void Share(CParaStyle* para, CFontStyle* font, const std::string& link);
    // Drops this element's hold on its record; the last holder releases the owned object.
    void ReleaseAttrs();

    CElementAttrs* m_attrs = nullptr;
};

// Elements live in the blocks of their pool, which registers each block whole (they are never
// listed one by one), and nothing derives from them.
class CLayoutElement : public platform::QorBlockTagged {
public:
    CLayoutElement() = default;
    ~CLayoutElement() = default;
    CLayoutElement(const CLayoutElement&) = delete;
    CLayoutElement& operator=(const CLayoutElement&) = delete;

    // Size and margins 0 and the properties reset; rectangle and sequence number stay.
    void Reset();
    // Height minus descent.
    int Ascent() const { return m_height - m_descent; }

    QorRect m_rect;  // document pixels, set by the layout
    // A cell start's place in its table (column and row as the two 16-bit halves of
    // TableCellId), 0 for every other element. It is kept here, in room the record had free,
    // rather than in the attribute record, so that the cell starts of a table share one record.
    std::int32_t m_cellPos = 0;
    CElementProps m_props;
    int m_width = 0;
    int m_height = 0;
    int m_descent = 0;  // the part below the base line
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    int m_seq = 0;  // position in the pool since the last rewind
};
