#pragma once

namespace folioray {

// Start-up: plugins and commands registered in order, the window opened on
// the embedded interface, the event loop run until the window closes.
// Returns the process exit code; a failure to start is fatal.
int runApp(int argc, char** argv);

}  // namespace folioray
