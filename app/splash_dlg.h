// The borderless start-up window that shows which step of start-up or shut-down is running.
#pragma once
#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>

#include <optional>
#include <string>

class CQorSplashDlg : public wxDialog {
public:
    // Stays hidden until the application shows it; centred on the desktop and kept on top.
    explicit CQorSplashDlg(wxWindow* parent);

    // The text is Windows-1252. Only the text's rectangle (and that of a longer text before it)
    // is repainted, at once, so start-up steps show even though the event loop is not running.
    void SetStatusText(const std::string& text);
    const std::string& GetStatusText() const { return m_statusText; }

    // The rectangle that the current status text covers, in client coordinates.
    wxRect StatusTextRect();
    // The whole picture: bitmap, icon and status text.
    void Draw(wxDC& dc);

    // The toolkit's colours and font for a window of this kind, asked once: every device
    // context on the window starts from them, and the toolkit makes a window of its own each
    // time to find them.
    wxVisualAttributes GetDefaultAttributes() const override;

private:
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_bitmap;
    int m_width = 0;
    int m_height = 0;
    std::string m_statusText;
    wxIcon m_icon;
    wxRect m_lastTextRect;
    mutable std::optional<wxVisualAttributes> m_defaultAttributes;
};
