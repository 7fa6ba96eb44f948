// The "StyleSheets" page of the options sheet: every installed font family, in the order the
// system lists them, with the style-sheet name that stands for it. Its OK writes the pairs to the
// settings and puts a map read back from there in place of the program's one.
#pragma once
#include <string>
#include <vector>

#include <wx/font.h>

#include "platform/wx/property_page.h"
#include "view/font_name_map.h"

struct COptionsContext;
class wxComboBox;
class wxTextCtrl;

constexpr unsigned kStShMapPageTemplate = 255;
constexpr unsigned kStShMapNameEdit = 315;
constexpr unsigned kStShMapFaceCombo = 316;
constexpr unsigned kStShMapSample = 317;
// The height of the sample, in pixels.
constexpr int kStShMapSampleHeight = 26;

class CQorStShMap : public platform::PropertyPage {
public:
    // The context (null: none) outlives the page (the sheet keeps it).
    explicit CQorStShMap(const COptionsContext* context);

    // The combo box's selection becomes the face shown: the name being edited is kept in the
    // entry shown so far, the edit shows the new entry's name and the sample its face.
    void OnSelChangeFace();
    // After the sheet's OK: nothing when the page was never shown; else the settings get one
    // line per listed face and the program's map is replaced by one read from them.
    void OnOK() override;

    // One entry per installed family, in enumeration order (empty until the page is shown).
    const std::vector<FontNameEntry>& Entries() const { return m_entries; }
    int ShownIndex() const { return m_shown; }
    const wxFont& SampleFont() const { return m_sampleFont; }

    // The families the page lists; tests put a fixed list in place of the system's (empty:
    // the system's again).
    static void SetFaceListForTests(std::vector<std::string> faces);

protected:
    void OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    wxComboBox* Combo() const;
    wxTextCtrl* NameEdit() const;

    const COptionsContext* m_context;
    std::vector<FontNameEntry> m_entries;
    int m_shown = 0;
    wxFont m_sampleFont;
    std::string m_sampleText = "A test";
};
