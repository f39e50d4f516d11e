#pragma once

#include <functional>

namespace folioray {

// Runs `task` on the GTK main thread at its next turn. Safe from any thread.
void postToMainLoop(std::function<void()> task);

}  // namespace folioray
