// Keeps GTK from setting up OpenGL, which the browser never uses.
#include "platform/wx/toolkit_environment.h"

#include <cstdlib>

namespace platform {

void PrepareToolkitEnvironment() {
    // GDK on X11 opens a GL context at display start to choose its visuals, whether or not a
    // window ever draws with GL. That loads libGL and, on a display without a GPU (Xvfb, remote
    // X), Mesa's software renderer with LLVM: tens of megabytes resident and about a third of the
    // start-up time. Every window here paints with cairo, so GL is switched off for this process
    // through GDK's own switch, which GTK 3 offers only as an environment variable. A value the
    // user set is left alone.
    ::setenv("GDK_GL", "disable", 0);
}

}  // namespace platform
