// The program's entry point: the toolkit runs the application object.
#include <wx/app.h>

#include "app/qornet_app.h"
#include "platform/wx/toolkit_environment.h"

wxIMPLEMENT_APP_NO_MAIN(CQornetApp);

int main(int argc, char** argv) {
    platform::PrepareToolkitEnvironment();
    return wxEntry(argc, argv);
}
