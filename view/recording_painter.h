// A painter that draws nothing and writes every call as one readable line, so that tests can
// compare what a paint did with an expected text.
#pragma once
#include <string>
#include <vector>

#include "view/painter.h"

class RecordingPainter : public Painter {
public:
    // The clip box reported before any SetClip.
    explicit RecordingPainter(QorRect clipBox = QorRect{0, 0, 10000, 10000});

    void SetPen(const PenDesc& pen) override;
    void SetBrush(const BrushDesc& brush) override;
    void SetFont(const FontDesc& font) override;
    void SetTextColour(ColorRef colour) override;
    void SetBkColour(ColorRef colour) override;
    void SetBkMode(BkMode mode) override;
    void SetTextAlign(TextAlign align) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Rectangle(const QorRect& rect) override;
    void Ellipse(const QorRect& rect) override;
    void FillRect(const QorRect& rect, const BrushDesc& brush) override;
    void FrameRect(const QorRect& rect, const BrushDesc& brush) override;
    void InvertRect(const QorRect& rect) override;
    void TextOut(int x, int y, std::string_view text) override;
    void TextOutClipped(int x, int y, const QorRect& clip, std::string_view text) override;
    void DrawImage(const ImageHandle& image, int x, int y) override;
    void StretchImage(const ImageHandle& image, const QorRect& dest) override;
    void TileImage(const ImageHandle& image, const QorRect& area, QorPoint origin) override;
    void SetClip(const QorRect& rect) override;
    void ResetClip() override;
    QorRect GetClipBox() const override;

    const std::vector<std::string>& Lines() const { return m_lines; }
    // All lines, each ended by '\n'.
    std::string Text() const;
    // The pictures drawn, in the order of their lines (DrawImage, StretchImage, TileImage).
    const std::vector<ImageHandle>& Images() const { return m_images; }
    void Clear() {
        m_lines.clear();
        m_images.clear();
    }
    QorPoint CurrentPosition() const { return m_pos; }

    // The formats the lines use, for tests that build expected lines.
    static std::string FormatRect(const QorRect& r);
    static std::string FormatColour(ColorRef c);
    static std::string FormatPen(const PenDesc& pen);
    static std::string FormatBrush(const BrushDesc& brush);
    static std::string FormatFont(const FontDesc& font);

private:
    std::vector<std::string> m_lines;
    std::vector<ImageHandle> m_images;
    QorRect m_initialClip;
    QorRect m_clip;
    QorPoint m_pos;
};
