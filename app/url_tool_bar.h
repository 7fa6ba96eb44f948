// CUrlToolBar: the main frame's command buttons and the URL field (CUrlEdit) in which the user
// types an address; Enter loads it into the main document.
#pragma once
#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

class CUrlEdit : public wxTextCtrl {
public:
    static constexpr int kId = 107;
    explicit CUrlEdit(wxWindow* parent);

    // What Enter does: stop a running load of the main document, then load the field's text.
    void LoadTypedUrl();

private:
    void OnEnter(wxCommandEvent& event);
};

// One square button of the bar: its picture, a raised frame under the mouse and a sunken one
// while pressed; a click sends its command id up to the frame. Disabled by the frame's command
// state (update events), it shows its picture greyed.
class CToolButton : public wxWindow {
public:
    CToolButton(wxWindow* parent, int command, const wxBitmap& picture, int side);
    // The command id (window ids cannot hold the program's command numbers).
    int GetCommand() const { return m_command; }
    void SetPicture(const wxBitmap& picture, int side);
    const wxString& GetFlyBy() const { return m_flyBy; }
    void SetFlyBy(const wxString& text) { m_flyBy = text; }

    bool Enable(bool enable = true) override;
    // Asks the command's state (the frame answers) and shows it.
    void UpdateWindowUI(long flags = wxUPDATE_UI_NONE) override;
    wxSize DoGetBestSize() const override { return wxSize(m_side, m_side); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void GiveHelp(bool show);

    wxBitmap m_picture;
    wxBitmap m_greyed;
    wxString m_flyBy;
    int m_command = 0;
    int m_side = 22;
    bool m_hot = false;
    bool m_pressed = false;
};

class CUrlToolBar : public wxPanel {
public:
    static constexpr int kButtonCount = 11;  // separators included
    // The button sizes: 22 by 22 with pictures of 16 (bitmap 2), 38 by 38 with pictures of 32
    // (bitmap 254).
    static constexpr int kNormalSide = 22;
    static constexpr int kBigSide = 38;
    static constexpr int kSeparatorWidth = 8;
    static constexpr int kBorder = 2;  // around the row of buttons
    // The URL field starts this far right of the stop button's left edge and ends this far
    // (counted from the same edge) before the bar's right end: bar width - left edge - 70.
    static constexpr int kFieldOffset = 50;
    static constexpr int kFieldWidthLess = 70;
    static constexpr int kStopPlace = 10;

    explicit CUrlToolBar(wxWindow* parent);

    // Sets the buttons and the URL field with the normal or big bitmap. False when the bitmap
    // is missing.
    bool Build(bool big);
    // Switches the button size and the pictures.
    bool SetBig(bool big);
    bool IsBig() const { return m_big; }
    wxSize GetToolBitmapSize() const { return m_big ? wxSize(32, 32) : wxSize(16, 16); }
    int ButtonSide() const { return m_big ? kBigSide : kNormalSide; }

    CUrlEdit* GetUrlEdit() const { return m_urlEdit; }
    void SetUrlText(const std::string& url);
    std::string GetUrlText() const;
    int GetUrlFieldHeight() const { return m_urlFieldHeight; }

    // The button of a command; null for an id the bar does not have.
    CToolButton* FindTool(int id) const;
    bool GetToolEnabled(int id) const;
    // The rectangle of a place (0 to 10, separators included) in bar coordinates.
    wxRect GetItemRect(int place) const;

    // The tool ids in bar order, 0 for a separator.
    static const int* ButtonIds();

    wxMenu& SizeMenu() { return m_sizeMenu; }

private:
    bool LoadPictures(bool big, std::vector<wxBitmap>* pictures) const;
    // Places the buttons and gives the field the place the stop button leaves it.
    void LayoutItems();
    void OnRightUp(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);

    std::vector<CToolButton*> m_buttons;  // by place; null for a separator
    CUrlEdit* m_urlEdit = nullptr;
    int m_urlFieldHeight = 0;
    wxMenu m_sizeMenu;
    bool m_big = false;
};
