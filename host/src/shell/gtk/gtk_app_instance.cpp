/*
 * Makes the application single-instance through GtkApplication and the session bus. registerApp
 * builds the object, connects its signals and registers the name; the caller then asks isRemote. A
 * remote process sends its files with forward, and they arrive in the primary as an "activate" or
 * "open" signal, which onActivate or onOpen passes to the handler set by onLaunch. The destructor
 * disconnects the signals and releases the bus name early.
 */
#include "shell/gtk/gtk_app_instance.hpp"

#include <cstdio>
#include <exception>

namespace folioray {

GtkAppInstance::GtkAppInstance(GObjectPtr<GtkApplication> app) : app_(std::move(app)) {
    // Both signals carry a raw pointer to this object, which is why the destructor has to
    // disconnect them before the memory goes.
    g_signal_connect(app_.get(), "activate", G_CALLBACK(&GtkAppInstance::onActivate), this);
    g_signal_connect(app_.get(), "open", G_CALLBACK(&GtkAppInstance::onOpen), this);
}

GtkAppInstance::~GtkAppInstance() {
    if (!app_) return;
    g_signal_handlers_disconnect_by_data(app_.get(), this);
    // Give the name up now: the process may take a while yet to finish its
    // saves, and a launch meanwhile must start afresh, not reach a window
    // that is gone.
    auto* app = G_APPLICATION(app_.get());
    GDBusConnection* bus = g_application_get_dbus_connection(app);
    // Only a registered primary owns the name; a remote process has nothing to release. The call
    // waits at most 2000 ms and its outcome is not used, so a slow bus delays the exit but does
    // not stop it.
    if (bus && g_application_get_is_registered(app) && !g_application_get_is_remote(app)) {
        GErrorPtr error;
        std::unique_ptr<GVariant, decltype(&g_variant_unref)> reply(
            g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "ReleaseName", g_variant_new("(s)", g_application_get_application_id(app)),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, out(error)),
            &g_variant_unref);
    }
}

Result<std::unique_ptr<GtkAppInstance>> GtkAppInstance::registerApp(const std::string& appId) {
    if (!g_application_id_is_valid(appId.c_str())) return Error{"identificativo dell'applicazione non valido: " + appId};
    auto app = adopt(gtk_application_new(appId.c_str(), G_APPLICATION_HANDLES_OPEN));
    // Wrapped before registering, so that the signals are already connected when the name is taken
    // and a failure below frees the application on return. The constructor is private, so
    // make_unique cannot be used.
    std::unique_ptr<GtkAppInstance> instance(new GtkAppInstance(std::move(app)));
    GErrorPtr error;
    if (!g_application_register(G_APPLICATION(instance->app_.get()), nullptr, out(error)))
        return Error{std::string("registrazione sul bus di sessione non riuscita: ") +
                     (error ? error->message : "errore sconosciuto")};
    return instance;
}

bool GtkAppInstance::isRemote() const { return g_application_get_is_remote(G_APPLICATION(app_.get())); }

Result<void> GtkAppInstance::forward(const std::vector<std::string>& files) {
    auto* app = G_APPLICATION(app_.get());
    if (files.empty()) {
        g_application_activate(app);
    } else {
        // g_application_open wants a plain array of pointers. `owned` holds the references and
        // must live until the call returns, while `raw` only borrows from it.
        std::vector<GObjectPtr<GFile>> owned;
        std::vector<GFile*> raw;
        for (const auto& path : files) {
            owned.push_back(adopt(g_file_new_for_path(path.c_str())));
            raw.push_back(owned.back().get());
        }
        g_application_open(app, raw.data(), static_cast<gint>(raw.size()), "");
    }
    // The calls above only queue their messages.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
        GErrorPtr error;
        if (!g_dbus_connection_flush_sync(bus, nullptr, out(error)))
            return Error{std::string("impossibile raggiungere Folioray già aperto: ") +
                         (error ? error->message : "errore sconosciuto")};
    }
    return {};
}

void GtkAppInstance::onLaunch(LaunchHandler handler) { handler_ = std::move(handler); }

void GtkAppInstance::addWindow(GtkWindow* window) { gtk_application_add_window(app_.get(), window); }

void GtkAppInstance::onActivate(GApplication*, gpointer data) {
    auto* self = static_cast<GtkAppInstance*>(data);
    try {
        // Until onLaunch has set a handler, a launch that arrives is dropped.
        if (self->handler_) self->handler_({});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "folioray: avvio ripetuto: %s\n", e.what());
    }
}

void GtkAppInstance::onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
    auto* self = static_cast<GtkAppInstance*>(data);
    try {
        std::vector<std::string> paths;
        for (gint i = 0; i < count; ++i) {
            GCharPtr path(g_file_get_path(files[i]));
            // A file without a local path, such as one behind an http address, is logged and
            // skipped while the others go on. If none is left, the handler gets an empty list, the
            // same as for a plain start.
            if (path) {
                paths.emplace_back(path.get());
            } else {
                GCharPtr uri(g_file_get_uri(files[i]));
                std::fprintf(stderr, "folioray: non è un file locale, ignorato: %s\n", uri ? uri.get() : "?");
            }
        }
        if (self->handler_) self->handler_(std::move(paths));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "folioray: apertura da un altro avvio: %s\n", e.what());
    }
}

}  // namespace folioray
