#include "core/main_loop.hpp"

#include <cstdio>
#include <exception>
#include <memory>

#include <glib.h>

namespace folioray {

void postToMainLoop(std::function<void()> task) {
    using Task = std::function<void()>;
    auto owned = std::make_unique<Task>(std::move(task));
    // An idle source rather than g_main_context_invoke: that one runs the task
    // synchronously when called on the main thread, which would reorder it
    // ahead of work queued earlier. The source owns the task from here on.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            // Nothing may unwind into GLib.
            try {
                (*static_cast<Task*>(data))();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "folioray: errore nel ciclo principale: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "folioray: errore nel ciclo principale\n");
            }
            return G_SOURCE_REMOVE;
        },
        owned.release(), [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
}

}  // namespace folioray
