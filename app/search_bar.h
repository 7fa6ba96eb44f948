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

    explicit CSearchBar(wxWindow* parent);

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

    CSearchEdit* GetEdit() const { return m_edit; }
    wxStaticText* GetPromptLabel() const { return m_label; }

private:
    void OnSize(wxSizeEvent& event);

    CSearchEdit* m_edit = nullptr;
    wxFont m_font;
    wxStaticText* m_label = nullptr;
    std::string m_searchUrl;
};
