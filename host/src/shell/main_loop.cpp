#include "shell/main_loop.hpp"

#include <memory>

#include <glib.h>

namespace folioray {

void postToMainLoop(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));  // owned by the source below
    // An idle source rather than g_main_context_invoke: that one runs the task
    // synchronously when called on the main thread, which would reorder it
    // ahead of work queued earlier.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace folioray
