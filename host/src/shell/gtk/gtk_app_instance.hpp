#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "core/glib_ptr.hpp"
#include "core/result.hpp"

namespace folioray {

// One Folioray per user session: the first process owns the application's
// name on the session bus; a later launch hands its files to that process
// (GtkApplication's single-instance handling) and ends, so two processes
// never share one local storage. Without a session bus every process runs
// on its own.
class GtkAppInstance {
public:
    // A launch that reached the running instance, with its files as absolute
    // paths (none for a plain start from the menu). Main thread.
    using LaunchHandler = std::function<void(std::vector<std::string> files)>;

    // Call gtk_init first. Registers `appId`; fails only when the bus
    // refuses the registration outright.
    static Result<std::unique_ptr<GtkAppInstance>> registerApp(const std::string& appId);
    ~GtkAppInstance();
    GtkAppInstance(const GtkAppInstance&) = delete;
    GtkAppInstance& operator=(const GtkAppInstance&) = delete;

    // True when another process already runs the app.
    bool isRemote() const;
    // Remote only: hands `files` (absolute paths; empty for a plain start) to
    // the running instance and returns once the message has left.
    Result<void> forward(const std::vector<std::string>& files);
    // Primary only.
    void onLaunch(LaunchHandler handler);
    // The window that a session manager and the desktop associate with the app.
    void addWindow(GtkWindow* window);

private:
    explicit GtkAppInstance(GObjectPtr<GtkApplication> app);
    static void onActivate(GApplication*, gpointer self);
    static void onOpen(GApplication*, GFile** files, gint count, const gchar* hint, gpointer self);

    GObjectPtr<GtkApplication> app_;
    LaunchHandler handler_;
};

}  // namespace folioray
