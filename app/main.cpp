// The program's entry point: the toolkit runs the application object.
#include "app/qornet_app.h"

wxIMPLEMENT_APP(CQornetApp);
