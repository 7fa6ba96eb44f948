/*
 * Runs a modal colour choice on one wxColourData shared by all calls: PickColor puts the caller's
 * colour in, lets the installed runner or else wx's dialog change it, and reads the result back.
 */
#include "ui/pick_color.h"

#include <wx/colordlg.h>
#include <wx/colourdata.h>

#include <utility>

#include "ui/color_button.h"

namespace {

bool RunColourDialog(wxWindow* owner, wxColourData& data) {
    wxColourDialog dialog(owner, &data);
    if (dialog.ShowModal() != wxID_OK) return false;
    // The dialog edits its own copy of the data, so the choice and the custom colours must be
    // fetched; Cancel returns before that.
    data = dialog.GetColourData();
    return true;
}

PickColorRunner& Runner() {
    static PickColorRunner runner;
    return runner;
}

}  // namespace

wxColourData& PickColorData() {
    static wxColourData* data = [] {
        auto* d = new wxColourData;  // kept to the end of the run, like the custom colours in it
        for (int i = 0; i < wxColourData::NUM_CUSTOM; ++i) d->SetCustomColour(i, *wxWHITE);
        return d;
    }();
    return *data;
}

void SetPickColorRunner(PickColorRunner runner) {
    Runner() = std::move(runner);
}

int PickColor(wxWindow* owner, ColorRef& colour) {
    wxColourData& data = PickColorData();
    data.SetColour(WxColour(colour));
    const bool ok = Runner() ? Runner()(owner, data) : RunColourDialog(owner, data);
    if (!ok) return 0;
    const wxColour chosen = data.GetColour();
    if (chosen.IsOk()) colour = QorRgb(chosen.Red(), chosen.Green(), chosen.Blue());
    return 1;
}
