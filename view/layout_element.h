// The layout element: one item that the layout places on its own (a run of text in one font, a
// rule, an image, an icon, a form control, a TAB stop, a table or the start of a table cell),
// with its properties. The parser fills elements, the layout gives them rectangles, painting and
// hit testing read them.
#pragma once
#include <cstdint>
#include <string>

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
    int m_kind = kNone;
    int m_amount = 0;
};

class CElementProps : public platform::QorBlockTagged {
public:
    CElementProps() = default;
    // Destroys a control window that still exists and releases the owned object.
    ~CElementProps();
    CElementProps(const CElementProps&) = delete;
    CElementProps& operator=(const CElementProps&) = delete;

    // Empties both strings; id, alignment and flags 0; the owned object released (deleted,
    // unless the element is a table or a cell start, whose table belongs to the table list);
    // the control handle forgotten; both style pointers cleared. The clear record is kept.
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

    void SetParaStyle(CParaStyle* style) { m_paraStyle = style; }

    // Who destroys control windows (the view's control factory, on the UI thread). Without one
    // the handle is only forgotten.
    using ControlDestroyer = void (*)(ControlHandle);
    static void SetControlDestroyer(ControlDestroyer destroyer);

    std::string m_text;        // the characters of a text run
    std::string m_linkTarget;  // the HREF of the element's link
    ControlHandle m_controlWindow = 0;
    // Image id (low 16 bits), icon number, cell position (two 16-bit halves) or the height by
    // which a control reaches below the element.
    std::int32_t m_id = 0;
    CClearSpec m_clear;
    // Owned, except for a table or cell start (the table list owns the table).
    CElementObject* m_object = nullptr;
    int m_align = kAlignLeft;           // for a TAB stop: the kind of tab
    CParaStyle* m_paraStyle = nullptr;  // not owned
    CFontStyle* m_fontStyle = nullptr;  // not owned
    std::uint32_t m_flags = 0;

private:
    void SetFlag(std::uint32_t bit, bool on) {
        if (on)
            m_flags |= bit;
        else
            m_flags &= ~bit;
    }
    void ReleaseObject();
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
    CElementProps m_props;
    int m_width = 0;
    int m_height = 0;
    int m_descent = 0;  // the part below the base line
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    int m_seq = 0;  // position in the pool since the last rewind
};
