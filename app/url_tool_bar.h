// CUrlToolBar: the main frame's command buttons and the URL field (CUrlEdit) in which the user
// types an address; Enter loads it into the main document.
#pragma once
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <string>

class CUrlEdit : public wxTextCtrl {
public:
    static constexpr int kId = 107;
    explicit CUrlEdit(wxWindow* parent);

    // What Enter does: stop a running load of the main document, then load the field's text.
    void LoadTypedUrl();

private:
    void OnEnter(wxCommandEvent& event);
};

class CUrlToolBar : public wxToolBar {
public:
    static constexpr int kButtonCount = 11;  // separators included

    explicit CUrlToolBar(wxWindow* parent);

    // Sets the buttons and the URL field with the normal or big bitmap. False when the bitmap
    // is missing.
    bool Build(bool big);
    // Switches the button size: 22 by 22 with images of 16 (bitmap 2) or 38 by 38 with images
    // of 32 (bitmap 254).
    bool SetBig(bool big);
    bool IsBig() const { return m_big; }

    CUrlEdit* GetUrlEdit() const { return m_urlEdit; }
    void SetUrlText(const std::string& url);
    std::string GetUrlText() const;
    int GetUrlFieldHeight() const { return m_urlFieldHeight; }

    // The tool ids in bar order, 0 for a separator.
    static const int* ButtonIds();

    wxMenu& SizeMenu() { return m_sizeMenu; }

private:
    bool SetBitmaps(bool big);
    // Gives the field the width the buttons leave.
    void PlaceUrlField();
    void OnRightUp(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);

    CUrlEdit* m_urlEdit = nullptr;
    int m_urlFieldHeight = 0;
    wxMenu m_sizeMenu;
    bool m_big = false;
    bool m_placePending = false;
};
