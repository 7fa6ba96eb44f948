// The colour dialog of the option pages. One dialog state lives for the whole run, so the custom
// colours a user defines in one dialog are offered again in the next; they start as white.
#pragma once
#include <functional>

#include "view/painter.h"

class wxColourData;
class wxWindow;

// Runs the colour dialog over owner, initialised with colour. OK stores the chosen colour and
// returns 1; Cancel returns 0 and leaves colour as it was.
int PickColor(wxWindow* owner, ColorRef& colour);

// The run's dialog state (its 16 custom colours white until a dialog changes them).
wxColourData& PickColorData();

// Runs the dialog on data (the wanted colour and the custom colours set) and returns true for OK,
// leaving the choice in data. The default shows wx's modal colour dialog; tests put one in that
// answers without a user. An empty runner brings the default back.
using PickColorRunner = std::function<bool(wxWindow* owner, wxColourData& data)>;
void SetPickColorRunner(PickColorRunner runner);
