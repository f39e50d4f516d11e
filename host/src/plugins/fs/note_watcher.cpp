/*
 * Wraps a GIO file monitor for a single path and passes its events on to one callback. Each call
 * to watch drops the old monitor before making the next, so a failure leaves nothing watched. The
 * callback gets the reported name rather than the path being watched.
 */
#include "plugins/fs/note_watcher.hpp"

#include <cstdio>
#include <exception>

#include <gio/gio.h>

#include "core/glib_ptr.hpp"

namespace folioray {

struct NoteWatcher::Monitor {
    std::string path;
    GObjectPtr<GFileMonitor> monitor;
    gulong handler = 0;
    ~Monitor() {
        if (monitor) {
            // The handler holds a raw pointer to the watcher, so it is disconnected before the
            // monitor is cancelled and released.
            g_signal_handler_disconnect(monitor.get(), handler);
            g_file_monitor_cancel(monitor.get());
        }
    }
};

NoteWatcher::NoteWatcher(Changed changed) : changed_(std::move(changed)) {}
// Defined here because the unique_ptr can destroy a Monitor only where that type is complete.
NoteWatcher::~NoteWatcher() = default;

bool NoteWatcher::watch(const std::string& path, std::string reported) {
    monitor_.reset();
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GErrorPtr error;
    // Without WATCH_MOVES a save by rename (ours or another editor's) still
    // shows up, as the file being removed and created.
    GObjectPtr<GFileMonitor> monitor(g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, out(error)));
    if (!monitor) {
        std::fprintf(stderr, "folioray: impossibile osservare %s: %s\n", path.c_str(), error ? error->message : "?");
        return false;
    }
    auto next = std::make_unique<Monitor>();
    next->path = std::move(reported);
    next->handler = g_signal_connect(
        monitor.get(), "changed",
        G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
            if (event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT || event == G_FILE_MONITOR_EVENT_UNMOUNTED) return;
            auto* self = static_cast<NoteWatcher*>(data);
            if (!self->monitor_) return;
            // The caller is GLib, which is C code: an exception must not unwind through its
            // frames.
            try {
                self->changed_(self->monitor_->path);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "folioray: osservazione della nota: %s\n", e.what());
            } catch (...) {
            }
        }),
        this);
    next->monitor = std::move(monitor);
    monitor_ = std::move(next);
    return true;
}

void NoteWatcher::stop() { monitor_.reset(); }

}  // namespace folioray
