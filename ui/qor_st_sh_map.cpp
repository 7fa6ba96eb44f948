/*
 * Pairs each installed face with an editable style-sheet name. OnInitDialog builds m_entries and
 * the combo box together, and m_shown records which entry the edit field belongs to.
 * OnSelChangeFace stores the edited name under m_shown before it shows the next entry, and OnOK
 * uses it to collect the last edit before writing the pairs and replacing the font map.
 */
#include "ui/qor_st_sh_map.h"

#include <wx/combobox.h>
#include <wx/fontenum.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <utility>

#include "platform/wx/wx_text.h"
#include "ui/options_context.h"
#include "ui/qor_opt_display.h"

namespace {

// What a page made without a record works on: nothing.
const COptionsContext kNoContext;

std::vector<std::string>& FaceListForTests() {
    static std::vector<std::string> faces;
    return faces;
}

std::vector<std::string> InstalledFaces() {
    // A non-empty test list hides the system's faces; an empty one falls through to the
    // enumeration.
    if (!FaceListForTests().empty()) return FaceListForTests();
    std::vector<std::string> faces;
    for (const wxString& face : wxFontEnumerator::GetFacenames())
        faces.push_back(platform::FromWx(face));
    return faces;
}

}  // namespace

CQorStShMap::CQorStShMap(const COptionsContext* context)
    : PropertyPage(kStShMapPageTemplate), m_context(context ? context : &kNoContext) {}

void CQorStShMap::SetFaceListForTests(std::vector<std::string> faces) {
    FaceListForTests() = std::move(faces);
}

wxComboBox* CQorStShMap::Combo() const {
    return dynamic_cast<wxComboBox*>(GetControl(kStShMapFaceCombo));
}

wxTextCtrl* CQorStShMap::NameEdit() const {
    return dynamic_cast<wxTextCtrl*>(GetControl(kStShMapNameEdit));
}

void CQorStShMap::OnInitDialog() {
    m_shown = 0;
    wxComboBox* combo = Combo();
    const CFontNameMap* map = m_context->fontMap ? m_context->fontMap->get() : nullptr;
    for (const std::string& face : InstalledFaces()) {
        FontNameEntry entry{std::string(), face};
        if (map)
            map->FindSheetName(face, &entry.sheetName);
        else
            entry.sheetName = InstalledSheetName(face);
        // Line and entry are added in the same pass, so a combo box index is also an index into
        // m_entries.
        if (combo) combo->Append(platform::ToWx(face));
        m_entries.push_back(std::move(entry));
    }
    if (combo && !m_entries.empty()) combo->SetSelection(0);
    // The edit must hold the first name before OnSelChangeFace runs: with m_shown and the
    // selection both 0, that call first copies the edit's text into entry 0 and would otherwise
    // overwrite its name.
    if (wxTextCtrl* edit = NameEdit(); edit && !m_entries.empty())
        edit->ChangeValue(platform::ToWx(m_entries[0].sheetName));
    OnSelChangeFace();
    PropertyPage::OnInitDialog();
    if (combo) combo->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSelChangeFace(); });
}

void CQorStShMap::DoDataExchange(bool save) {
    wxWindow* sample = GetControl(kStShMapSample);
    if (!sample) return;
    if (save)
        m_sampleText = platform::FromWx(sample->GetLabel());
    else
        sample->SetLabel(platform::ToWx(m_sampleText));
}

void CQorStShMap::OnSelChangeFace() {
    wxComboBox* combo = Combo();
    wxTextCtrl* edit = NameEdit();
    if (!combo || !edit) return;
    const int next = combo->GetSelection();
    const int count = static_cast<int>(m_entries.size());
    // Also covers an empty list and a combo box without a selection, which reports -1.
    if (next < 0 || next >= count || m_shown < 0 || m_shown >= count) return;

    // A quote would end the name early in its settings line.
    wxString typed = edit->GetValue();
    typed.Replace("\"", "");
    m_entries[static_cast<std::size_t>(m_shown)].sheetName = platform::FromWx(typed);
    const FontNameEntry& entry = m_entries[static_cast<std::size_t>(next)];
    edit->ChangeValue(platform::ToWx(entry.sheetName));
    m_shown = next;

    wxWindow* sample = GetControl(kStShMapSample);
    if (!sample) return;
    FontDesc desc;
    desc.height = -kStShMapSampleHeight;
    desc.weight = 0;
    desc.pitchAndFamily = 0;
    // Only the sample's description is cut to kFaceNameMax; the entry keeps the full face name.
    desc.faceName = entry.faceName.substr(0, kFaceNameMax);
    m_sampleFont = PlainFont(desc);
    sample->SetFont(m_sampleFont);
    sample->Refresh();
}

void CQorStShMap::OnOK() {
    // Entries are made only in OnInitDialog, so a page that was never shown stops here and leaves
    // the stored pairs and the current map alone.
    if (m_entries.empty()) return;
    // Takes in the name still being edited, which otherwise is stored only when the selection
    // changes.
    if (WasShown()) OnSelChangeFace();
    // Comes before the new map is made, since that map is read from these settings.
    CFontNameMap::WriteSettings(m_entries);
    if (m_context->fontMap) {
        auto fresh = std::make_unique<CFontNameMap>();
        // The move below passes on ownership without relocating the map, so the address installed
        // here stays valid.
        InstallFontNameMap(fresh.get());
        // Once installed no style sheet reads the old map any more.
        *m_context->fontMap = std::move(fresh);
    }
    PropertyPage::OnOK();
}
