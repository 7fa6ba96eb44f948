// CProgressStatusBar: the main frame's status bar with the status text, a progress bar and the
// elapsed-time pane.
#pragma once
#include <wx/gauge.h>
#include <wx/statusbr.h>

#include <string>

#include "app/charset_glyphs.h"

class CProgressStatusBar : public wxStatusBar {
public:
    static constexpr int kGaugeId = 100;
    static constexpr int kProgressPane = 1;
    static constexpr int kTimePane = 2;

    explicit CProgressStatusBar(wxWindow* parent);

    // Position 0 to 100 of the progress bar; values outside are clamped.
    void SetProgress(int percent);
    int GetProgress() const;
    wxGauge* GetGauge() const { return m_progress; }

    // Pane 0 text, in Windows-1252.
    void SetStatusText1252(const std::string& text);
    std::string GetStatusText1252() const;

protected:
    void DoUpdateStatusText(int number) override;

private:
    void OnSize(wxSizeEvent& event);
    void PlaceGauge();

    // Where the toolkit bar's painting puts a pane's text: its margin and the pane's border.
    static constexpr int kTextMargin = 3;

    wxGauge* m_progress = nullptr;
    wxSize m_timeSlot;  // the area the time text may cover, measured once
    platform::CharsetGlyphs m_timeGlyphs;
    wxFont m_timeGlyphsFont;  // the font the glyphs were shaped in (null: not tried yet)
};
