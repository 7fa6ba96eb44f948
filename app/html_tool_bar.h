// CHtmlToolBar: the vertical bar of ten link buttons (Start, Inhalt, Index ...) whose targets come
// from the LINK elements of the current page; hidden until a page sets one of them.
#pragma once
#include <wx/panel.h>

#include <array>
#include <string>

class CHtmlToolBar : public wxPanel {
public:
    static constexpr int kTemplateId = 208;
    static constexpr int kFirstButton = 236;
    static constexpr int kLastButton = 245;
    static constexpr int kButtonCount = kLastButton - kFirstButton + 1;

    // The buttons are made when the bar is first shown or one of them is asked for: most pages
    // set no link, and ten toolkit buttons cost more than the rest of the hidden bars.
    explicit CHtmlToolBar(wxWindow* parent);
    ~CHtmlToolBar() override;

    bool Show(bool show = true) override;

    // The button of a command id, made with the others on first use; null for an id the bar
    // does not have.
    wxWindow* GetButton(int id) const;

    // The URL of a button (Windows-1252); empty for an unknown id.
    std::string GetLinkUrl(int id) const;
    // Stores the URL of a button that the bar has. False for any other id.
    bool SetLinkUrl(int id, const std::string& url);
    // When the bar is visible: empties the ten URLs and hides it. True when it was hidden now
    // (the frame then lays out its bars again).
    bool Reset();

    // Writes the window rectangle to HtmlToolBarRect; done once, before the window goes.
    void SaveRect();

private:
    void EnsureControls();

    bool m_controlsMade = false;
    std::array<std::string, kButtonCount> m_urls;
    bool m_rectSaved = false;
};
