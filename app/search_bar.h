// CSearchBar: the bar shown for documents with an ISINDEX element, a prompt and the field
// (CSearchEdit) whose text is sent to the document's search URL.
#pragma once
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

class CSearchEdit : public wxTextCtrl {
public:
    static constexpr int kId = 206;
    CSearchEdit(wxWindow* parent, const wxFont& font);

private:
    void OnEnter(wxCommandEvent& event);
};

class CSearchBar : public wxPanel {
public:
    static constexpr int kTemplateId = 113;
    static constexpr int kLabelId = 205;
    static constexpr const char* kDefaultPrompt = "Suchen: ";

    // The prompt and the field are made when the bar is first shown or asked for them: most
    // pages never show it, and the field and its font cost more than the rest of the frame's
    // bars.
    explicit CSearchBar(wxWindow* parent);

    bool Show(bool show = true) override;

    // Windows-1252 texts.
    void SetSearchUrl(const std::string& url) { m_searchUrl = url; }
    const std::string& GetSearchUrl() const { return m_searchUrl; }
    void SetPrompt(const std::string& prompt);
    std::string GetPrompt() const;
    // The URL that Enter loads: the search URL, '?' and the field's text encoded as a form field.
    std::string BuildQueryUrl() const;
    // Enter in the field: loads BuildQueryUrl() into the main document.
    void Submit();

    // Places the label and the field for the bar's client size.
    void LayoutControls();

    CSearchEdit* GetEdit() const;
    wxStaticText* GetPromptLabel() const;

private:
    void OnSize(wxSizeEvent& event);
    void EnsureControls();

    CSearchEdit* m_edit = nullptr;
    wxFont m_font;
    wxStaticText* m_label = nullptr;
    std::string m_searchUrl;
};
