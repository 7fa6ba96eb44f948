// Settings of the toolkit that must be made before it starts.
#pragma once

namespace platform {

// Called first thing in main, before wx brings GTK up.
void PrepareToolkitEnvironment();

}  // namespace platform
