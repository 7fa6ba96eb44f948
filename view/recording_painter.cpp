// The recording painter: one text line per drawing call. Text is written between quotes with
// bytes outside printable ASCII as \xHH, so that a line never breaks.
#include "view/recording_painter.h"

#include <cstdio>

#include "view/dib_image.h"

namespace {

// Records drawing as text: each drawing or state call appends one line to m_lines, and Text()
// joins them for comparison. The Format helpers, Quote and ImageText give equal arguments equal
// wording. Besides the lines it tracks the pen position, which LineTo needs for its start point,
// the clip, which GetClipBox answers from, and the images handed in. No pixel is drawn and nothing
// is clipped away, so calls outside the clip are recorded as well.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        // Without the cast a byte such as 0xE9 could be negative where char is signed, and would
        // print as FFFFFFE9 instead of E9.
        unsigned char c = static_cast<unsigned char>(ch);
        // The quote and the backslash are escaped too, so that a quote in the output can only be a
        // delimiter and a backslash only the start of an escape: a"b is written "a\x22b".
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// Gives "none" for a null handle, "32x16" for an ordinary image and "dib 32x16x8 masked" for a dib
// of 8 bits. A dib set to use its mask still reads "opaque" when it has none.
std::string ImageText(const ImageHandle& image) {
    if (!image) return "none";
    const std::string size = std::to_string(image->Width()) + "x" + std::to_string(image->Height());
    // A dib says so, with its depth and whether its mask is used, so that a test sees which
    // picture was drawn and how.
    if (const auto* d = dynamic_cast<const CDibPaintImage*>(image.get())) {
        return "dib " + size + "x" + std::to_string(d->Dib()->BitCount()) +
               (d->UsesMask() && d->Dib()->HasMask() ? " masked" : " opaque");
    }
    return size;
}

}  // namespace

RecordingPainter::RecordingPainter(QorRect clipBox) : m_initialClip(clipBox), m_clip(clipBox) {}

std::string RecordingPainter::FormatRect(const QorRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

std::string RecordingPainter::FormatColour(ColorRef c) {
    char buf[16];
    // The low 24 bits are printed as one number, without reordering the colour bytes: 0x0000FF
    // gives #0000FF.
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return buf;
}

std::string RecordingPainter::FormatPen(const PenDesc& pen) {
    // Indexed by the value of PenStyle, so the entries must keep the order of that enumeration. A
    // null pen returns before the lookup, without width or colour, as neither would show.
    static const char* const kStyles[] = {"solid", "dash", "dot", "null"};
    if (pen.style == PenStyle::Null) return "null";
    return std::string(kStyles[static_cast<int>(pen.style)]) + " " + std::to_string(pen.width) +
           " " + FormatColour(pen.colour);
}

std::string RecordingPainter::FormatBrush(const BrushDesc& brush) {
    if (brush.style == BrushStyle::Null) return "null";
    return "solid " + FormatColour(brush.colour);
}

std::string RecordingPainter::FormatFont(const FontDesc& f) {
    std::string s =
        Quote(f.faceName) + " " + std::to_string(f.height) + " " + std::to_string(f.weight);
    if (f.italic) s += " italic";
    if (f.underline) s += " underline";
    if (f.strikeOut) s += " strike";
    return s;
}

// The setters write a line even when the value is the same as before, so a redundant call shows up
// in the recording.
void RecordingPainter::SetPen(const PenDesc& pen) {
    m_lines.push_back("SetPen " + FormatPen(pen));
}

void RecordingPainter::SetBrush(const BrushDesc& brush) {
    m_lines.push_back("SetBrush " + FormatBrush(brush));
}

void RecordingPainter::SetFont(const FontDesc& font) {
    m_lines.push_back("SetFont " + FormatFont(font));
}

void RecordingPainter::SetTextColour(ColorRef colour) {
    m_lines.push_back("SetTextColour " + FormatColour(colour));
}

void RecordingPainter::SetBkColour(ColorRef colour) {
    m_lines.push_back("SetBkColour " + FormatColour(colour));
}

void RecordingPainter::SetBkMode(BkMode mode) {
    m_lines.push_back(mode == BkMode::Opaque ? "SetBkMode opaque" : "SetBkMode transparent");
}

void RecordingPainter::SetTextAlign(TextAlign align) {
    m_lines.push_back(align == TextAlign::Bottom ? "SetTextAlign bottom" : "SetTextAlign top");
}

void RecordingPainter::MoveTo(int x, int y) {
    m_pos = {x, y};
    m_lines.push_back("MoveTo " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingPainter::LineTo(int x, int y) {
    // The start point is written before m_pos moves on, so joined lines chain: after MoveTo 0,0
    // and LineTo 10,0, a LineTo 10,5 is recorded as "LineTo 10,0 -> 10,5".
    m_lines.push_back("LineTo " + std::to_string(m_pos.x) + "," + std::to_string(m_pos.y) + " -> " +
                      std::to_string(x) + "," + std::to_string(y));
    m_pos = {x, y};
}

void RecordingPainter::Rectangle(const QorRect& rect) {
    m_lines.push_back("Rectangle " + FormatRect(rect));
}

void RecordingPainter::Ellipse(const QorRect& rect) {
    m_lines.push_back("Ellipse " + FormatRect(rect));
}

void RecordingPainter::FillRect(const QorRect& rect, const BrushDesc& brush) {
    m_lines.push_back("FillRect " + FormatRect(rect) + " " + FormatBrush(brush));
}

void RecordingPainter::FrameRect(const QorRect& rect, const BrushDesc& brush) {
    m_lines.push_back("FrameRect " + FormatRect(rect) + " " + FormatBrush(brush));
}

void RecordingPainter::InvertRect(const QorRect& rect) {
    m_lines.push_back("InvertRect " + FormatRect(rect));
}

void RecordingPainter::TextOut(int x, int y, std::string_view text) {
    m_lines.push_back("TextOut " + std::to_string(x) + "," + std::to_string(y) + " " + Quote(text));
}

// The clip belongs to this one call; m_clip, and with it GetClipBox, stays unchanged.
void RecordingPainter::TextOutClipped(int x, int y, const QorRect& clip, std::string_view text) {
    m_lines.push_back("TextOutClipped " + std::to_string(x) + "," + std::to_string(y) + " " +
                      FormatRect(clip) + " " + Quote(text));
}

void RecordingPainter::DrawImage(const ImageHandle& image, int x, int y) {
    // A null handle is kept as well, here and in the other two image calls, so the nth entry of
    // m_images belongs to the nth image line.
    m_images.push_back(image);
    m_lines.push_back("DrawImage " + ImageText(image) + " at " + std::to_string(x) + "," +
                      std::to_string(y));
}

void RecordingPainter::StretchImage(const ImageHandle& image, const QorRect& dest) {
    m_images.push_back(image);
    m_lines.push_back("StretchImage " + ImageText(image) + " to " + FormatRect(dest));
}

void RecordingPainter::TileImage(const ImageHandle& image, const QorRect& area, QorPoint origin) {
    m_images.push_back(image);
    m_lines.push_back("TileImage " + ImageText(image) + " over " + FormatRect(area) + " from " +
                      std::to_string(origin.x) + "," + std::to_string(origin.y));
}

void RecordingPainter::SetClip(const QorRect& rect) {
    // The new rectangle replaces the clip and is not intersected with the one before, so a later
    // SetClip can widen it again.
    m_clip = rect;
    m_lines.push_back("SetClip " + FormatRect(rect));
}

void RecordingPainter::ResetClip() {
    // Goes back to the box given to the constructor, not to the clip before the last SetClip;
    // there is no stack of clips.
    m_clip = m_initialClip;
    m_lines.push_back("ResetClip");
}

QorRect RecordingPainter::GetClipBox() const {
    return m_clip;
}

// Every line ends in a newline, the last one included; with no calls recorded the result is empty.
std::string RecordingPainter::Text() const {
    std::string out;
    for (const auto& l : m_lines) {
        out += l;
        out += '\n';
    }
    return out;
}
