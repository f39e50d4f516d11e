/*
 * Runs the app's window with its WebKit view, from the set-up of the web context to the end of the
 * main loop. create() builds everything in a fixed order, then run() loads the page and blocks
 * until closeWindow() quits the loop. Page messages come in through onScriptMessage() and the
 * gate, and batches go out through deliver(). Close requests from the window, the page and signals
 * all meet in close_. Callbacks hold a bare pointer to the shell, which is why closing and
 * destruction follow a strict order.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <glib-unix.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <libsoup/soup.h>

#include "shell/gtk/gtk_dialogs.hpp"
#include "shell/gtk/print_setup.hpp"
#include "shell/reply_envelope.hpp"
#include "shell/startup_trace.hpp"

// Two macros, because `#` keeps its argument from being expanded: the outer one expands
// FOLIORAY_WINDOW_ICON to its path, the inner one puts quotes around it. In a single step the
// assembler would look for a file named FOLIORAY_WINDOW_ICON.
#define FOLIORAY_STR2(x) #x
#define FOLIORAY_STR(x) FOLIORAY_STR2(x)
// The window icon, compiled in so that no file has to be found at run time.
__asm__(".section .rodata\n"
        ".balign 16\n"
        "folioray_window_icon:\n"
        ".incbin \"" FOLIORAY_STR(FOLIORAY_WINDOW_ICON) "\"\n"
        "folioray_window_icon_end:\n"
        ".previous\n");
// The labels of the assembly block above. They are not declared global there, so only this
// translation unit can refer to them. The arrays carry no size; the length is the distance between
// the two labels.
extern "C" const unsigned char folioray_window_icon[];
extern "C" const unsigned char folioray_window_icon_end[];

namespace folioray {

namespace {

// Set for our own web process only; see GtkShell::prepareEnvironment.
constexpr const char* kScriptEngineTuning = "JSC_useDFGJIT";

// The start-up trace's names for the load events, in their order.
constexpr const char* kLoadSteps[] = {"load-started", "load-redirected", "load-committed", "load-finished"};

// Runs the body of a GLib or WebKit callback: nothing may unwind into C.
template <class F>
void guarded(const char* where, F&& body) noexcept {
    // A caught exception is reported and then dropped, so a callback that needs a result sets its
    // fallback before the call, as onDecidePolicy() does with `allowed`.
    try {
        body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "folioray: %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "folioray: %s: errore sconosciuto\n", where);
    }
}

// A g_timeout_add source that calls its function once.
class GtkTimer final : public Timer {
public:
    // The source keeps a bare `this`, so the object must stay at one address while it is pending.
    // The delay is narrowed to guint and must not be negative: -1 would become a wait of some 49
    // days.
    GtkTimer(std::chrono::milliseconds delay, std::function<void()> fire) : fire_(std::move(fire)) {
        source_ = SourceId(g_timeout_add(static_cast<guint>(delay.count()), &GtkTimer::onFire, this));
    }

private:
    static gboolean onFire(gpointer data) {
        auto* self = static_cast<GtkTimer*>(data);
        // Returning G_SOURCE_REMOVE makes GLib drop the source, so the handle has to give up its
        // id first and not try to remove the same source again.
        self->source_.released();
        // Its own function may drop the timer, so it runs from here.
        auto fire = std::move(self->fire_);
        // From here on `self` may already be destroyed, so nothing below may use it.
        guarded("timer", fire);
        return G_SOURCE_REMOVE;
    }

    std::function<void()> fire_;
    SourceId source_;  // last, so a pending source goes before its function
};

// No null test is needed, as unique_ptr does not call its deleter for a null pointer.
struct ApplicationInfoUnref {
    void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref>;
// Gives back the reference that onScriptMessage() takes, once the last copy of its answer function
// is gone.
struct ScriptMessageReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

// The stock menu offers Reload, Back and "open in new window"; each would
// replace or abandon the app page, so only the editing entries stay.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    static constexpr WebKitContextMenuAction kDropped[] = {
        WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
    };
    // A copy: removing items changes the menu's own list.
    GListPtr items(g_list_copy(webkit_context_menu_get_items(menu)));
    // The action is read before the inner loop because removing an item can free it. Each action
    // stands once in kDropped, so an item is removed at most once; a duplicate entry there would
    // remove it a second time.
    for (GList* l = items.get(); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        auto action = webkit_context_menu_item_get_stock_action(item);
        for (auto dropped : kDropped)
            if (action == dropped) webkit_context_menu_remove(menu, item);
    }
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu at all
}

void setWindowIcon(GtkWindow* window) {
    // A failure at any step leaves the window without this icon and does not stop the start.
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return;
    auto size = static_cast<gsize>(folioray_window_icon_end - folioray_window_icon);
    // Closing the loader finishes the decoding, so the picture is fetched only after it. The
    // picture belongs to the loader; the window takes its own reference before the loader goes at
    // the end of this function.
    if (gdk_pixbuf_loader_write(loader.get(), folioray_window_icon, size, nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, icon);
    }
}

std::string userDir(const char* base, const std::string& name) {
    // Joins with one separator: base `/data` and name `app` give `/data/app`. Nothing is created
    // on disk here.
    GCharPtr dir(g_build_filename(base, name.c_str(), nullptr));
    return dir.get();
}

// The body becomes a GBytes that frees it when WebKit is done with it.
void finishWith(WebKitURISchemeRequest* request, AssetResponse response) {
    using Body = std::vector<std::uint8_t>;
    // The vector itself moves to the heap and its buffer stays in place, so the bytes are not
    // copied. Size and pointer are read first, because `body` is empty once release() has handed
    // the vector to the GBytes.
    auto body = std::make_unique<Body>(std::move(response.body));
    const auto size = body->size();
    const auto* data = body->data();
    GBytesPtr bytes(g_bytes_new_with_free_func(data, size, [](gpointer p) { std::unique_ptr<Body>(static_cast<Body*>(p)); },
                                               body.release()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> reply(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), response.reason.c_str());
    webkit_uri_scheme_response_set_content_type(reply.get(), response.contentType.c_str());
    if (!response.headers.empty()) {
        // Setting headers replaces all of them, the content type included.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // A response with headers therefore has to list its Content-Type among them. Appending
        // keeps several entries with the same name, where replacing would leave only the last.
        for (const auto& [name, value] : response.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// Turns on an engine feature by its identifier; one this WebKit lacks is left alone.
void enableFeature(WebKitSettings* settings, const char* identifier) {
    // The list is ours to free, while the features in it belong to the list and must not be used
    // after it.
    std::unique_ptr<WebKitFeatureList, decltype(&webkit_feature_list_unref)> features(webkit_settings_get_all_features(),
                                                                                     &webkit_feature_list_unref);
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); i++) {
        WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
}

}  // namespace

// Changes this process's environment, which the web process inherits when it is launched, so call
// it before any web view exists. It should also come before other threads start, as setting a
// variable while another thread reads the environment is undefined.
void GtkShell::prepareEnvironment() {
    // The script engine's optimizing compiler (DFG) does not pay for itself
    // in this page: its work comes in short bursts over a large body of
    // library code (the preview's parsers and renderers, the editor), so it
    // compiles much that runs only a few times more. Without it, opening a
    // 1 MB note costs a quarter less processor and the web process holds
    // some 35 MB less; typing is as fast, and only a long preview of a whole
    // large note, run in the background, takes longer. A value set by the
    // user wins.
    g_setenv(kScriptEngineTuning, "0", FALSE);
}

// `options` is moved from by the first initializer, so the others read options_, which has to be
// declared before them. close_ and navigation_ receive this object while it is still under
// construction: they may keep the reference but not call through it yet.
GtkShell::GtkShell(Key, ShellOptions options, const AssetCatalog& assets)
    : options_(std::move(options)), assets_(assets),
      assetOrigin_{options_.assetOrigin, options_.entryPage, contentSecurityPolicy(assets.scriptDigests)},
      close_(static_cast<WindowBackend&>(*this)),
      navigation_(static_cast<WindowBackend&>(*this), close_, options_.allowedOrigin, options_.startUrl),
      pageCalls_(g_cancellable_new()) {}

Result<std::unique_ptr<GtkShell>> GtkShell::create(ShellOptions options, CommandRegistry& registry,
                                                   const AssetCatalog& assets) {
    // Construction and set-up are separate so that a failure can be returned as an Error. When
    // build() fails, the half-built shell is destroyed on return, so the destructor has to cope
    // with members that are still null.
    auto shell = std::make_unique<GtkShell>(Key{}, std::move(options), assets);
    if (auto built = shell->build(registry); !built) return Error{built.error()};
    return shell;
}

Result<void> GtkShell::build(CommandRegistry& registry) {
    // A persistent data manager: local storage (the app's settings) survives restarts.
    const std::string dataDir = userDir(g_get_user_data_dir(), options_.dataFolderName);
    // The cache folder has the same name under a different base, so cached files can be deleted
    // without touching local storage.
    const std::string cacheDir = userDir(g_get_user_cache_dir(), options_.dataFolderName);
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", dataDir.c_str(), "base-cache-directory",
                                                         cacheDir.c_str(), nullptr));
    context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    if (!context_) return Error{"impossibile creare il contesto web"};

    // The scheme is registered before any view exists, so the first load of the app page already
    // finds its handler.
    webkit_web_context_register_uri_scheme(context_.get(), options_.scheme.c_str(), &GtkShell::onSchemeRequest, this,
                                           nullptr);
    // Secure, or crypto.randomUUID and the clipboard API are missing.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_.get()),
                                                          options_.scheme.c_str());

    // Under automation the test driver gets the view that createWebView() made instead of a new
    // one, so it drives the app's real page. That view must have been created with
    // `is-controlled-by-automation` set, which follows the same option.
    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        g_signal_connect(context_.get(), "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             auto* self = static_cast<GtkShell*>(data);
                             ApplicationInfoPtr info(webkit_application_info_new());
                             webkit_application_info_set_name(info.get(), self->options_.productName.c_str());
                             webkit_application_info_set_version(info.get(), 0, 1, 0);
                             webkit_automation_session_set_application_info(session, info.get());
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer shell) {
                                                  return static_cast<GtkShell*>(shell)->webView_;
                                              }),
                                              self);
                         }),
                         this);
    }

    contentManager_ = adopt(webkit_user_content_manager_new());
    // The page reaches this handler as `window.webkit.messageHandlers.folioray`. No view exists
    // yet, so no message can arrive between this registration and the connection of the signal
    // below.
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_.get(), "folioray", nullptr);
    g_signal_connect(contentManager_.get(), "script-message-with-reply-received::folioray",
                     G_CALLBACK(&GtkShell::onScriptMessage), this);

    createWindow();
    // Returning here leaves dialogs_, bridge_ and gate_ null.
    if (auto made = createWebView(); !made) return made;
    traceStartup("view-created");
    dialogs_ = std::make_unique<GtkDialogs>(GTK_WINDOW(window_.get()));
    // The bridge comes before the gate, which takes a reference to it, and the signals are
    // connected last, since their handlers use the window, the view and the bridge.
    bridge_ = std::make_unique<Bridge>(registry, options_.permissions, static_cast<PageConnection&>(*this));
    gate_ = std::make_unique<MessageGate>(static_cast<WindowBackend&>(*this), *bridge_, options_.allowedOrigin);
    connectSignals();
    return {};
}

GtkShell::~GtkShell() {
    // After a normal run closeWindow() has already done the cancelling, the detaching and the
    // window reset, so each of these steps has to bear being repeated. After a failed build() some
    // members are still null, hence the tests.
    g_cancellable_cancel(pageCalls_.get());
    for (auto& watch : signalWatches_) watch.reset();
    if (bridge_) bridge_->detach();
    window_.reset();
    // Other holders may keep these two objects alive past this point. Disconnecting by data makes
    // sure their signals no longer call into a destroyed shell.
    if (contentManager_) g_signal_handlers_disconnect_by_data(contentManager_.get(), this);
    if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

Dialogs& GtkShell::dialogs() { return *dialogs_; }

void GtkShell::createWindow() {
    window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    auto* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, options_.window.title.c_str());
    gtk_window_set_default_size(window, options_.window.width, options_.window.height);
    // GDK_HINT_MIN_SIZE tells GTK that only the two minimum fields count; the others stay zero and
    // are ignored.
    GdkGeometry hints{};
    hints.min_width = options_.window.minWidth;
    hints.min_height = options_.window.minHeight;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    setWindowIcon(window);
}

Result<void> GtkShell::createWebView() {
    auto settings = adopt(webkit_settings_new_with_settings(
        "enable-developer-extras", options_.automation ? TRUE : FALSE,
        "javascript-can-access-clipboard", TRUE,
        "enable-write-console-messages-to-stdout", options_.automation ? TRUE : FALSE,
        "enable-back-forward-navigation-gestures", FALSE,
        nullptr));
    // Compositing off by default: measured here without a GPU, it tripled
    // key-to-paint latency and slows start-up; FOLIORAY_HW_ACCEL=on-demand or
    // always brings it back where a GPU makes it pay.
    auto policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    // The comparison is exact: `always` and `on-demand` switch compositing on, while any other
    // text, `Always` included, leaves it off.
    if (const char* env = g_getenv("FOLIORAY_HW_ACCEL")) {
        std::string_view p(env);
        if (p == "always") policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        else if (p == "on-demand") policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    }
    webkit_settings_set_hardware_acceleration_policy(settings.get(), policy);
    // The editor parses a long note ahead of the view in idle time. Without
    // idle callbacks (not yet on by default) it falls back to 100 ms slices
    // on a timer, and a key pressed meanwhile waits for the slice.
    enableFeature(settings.get(), "RequestIdleCallback");
    // The context, the content manager and the automation flag can be given only at construction.
    // webView_ is a bare pointer: after gtk_container_add() the window owns the view, so the
    // pointer must be cleared when the window goes.
    webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                            contentManager_.get(), "settings", settings.get(),
                                            "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                            nullptr));
    if (!webView_) return Error{"impossibile creare la vista web"};
    // Channels run from 0 to 1: 0x09 is 9 and 9/255 is about 0.035, 0x0b is 11 and 11/255 is about
    // 0.043.
    GdkRGBA background{0.035, 0.035, 0.043, 1.0};  // #09090b, so no white flash before the first frame
    webkit_web_view_set_background_color(webView_, &background);
    // The window takes the view's floating reference.
    gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(webView_));
    return {};
}

void GtkShell::connectSignals() {
    g_signal_connect(window_.get(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         guarded("chiusura", [&] { static_cast<GtkShell*>(self)->close_.request(); });
                         // TRUE stops GTK's default handling, which would destroy the window at
                         // once and lose what the page has not saved. The window goes only later,
                         // through closeWindow().
                         return TRUE;
                     }),
                     this);
    // Emitted when the page's script calls `window.close()`; it takes the same path as the
    // window's button.
    g_signal_connect(webView_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         guarded("chiusura", [&] { static_cast<GtkShell*>(self)->close_.request(); });
                     }),
                     this);
    g_signal_connect(webView_, "decide-policy", G_CALLBACK(&GtkShell::onDecidePolicy), this);
    g_signal_connect(webView_, "context-menu", G_CALLBACK(&onContextMenu), nullptr);
    // The mouse's back and forward buttons (X buttons 8 and 9) reach the page
    // as left clicks: they go to it as an event of their own instead.
    auto onSideButton = +[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
        // FALSE lets all other buttons go on to the view.
        if (event->button != 8 && event->button != 9) return FALSE;
        auto* shell = static_cast<GtkShell*>(self);
        // Only the plain press emits, so one click on button 8 gives one `back` and one on button
        // 9 one `forward`. Releases and GTK's extra double-click events are swallowed without an
        // event.
        if (event->type == GDK_BUTTON_PRESS && shell->bridge_) {
            guarded("pulsanti laterali", [&] {
                shell->bridge_->emit("app:navigate", PageJson{{"direction", event->button == 8 ? "back" : "forward"}});
            });
        }
        return TRUE;
    };
    g_signal_connect(webView_, "button-press-event", G_CALLBACK(onSideButton), this);
    // The release is withheld as well, or the page would see the end of a click whose start it
    // never got.
    g_signal_connect(webView_, "button-release-event", G_CALLBACK(onSideButton), this);
    presetPrintPageSetup(webView_);
    g_signal_connect(webView_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                         guarded("processo web", [&] {
                             if (static_cast<GtkShell*>(self)->navigation_.pageProcessEnded())
                                 std::fprintf(stderr, "folioray: il processo web è terminato (%d), ricarico l'interfaccia\n",
                                              static_cast<int>(reason));
                         });
                     }),
                     this);
    if (startupTraced()) {
        g_signal_connect(webView_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             // The event value is the index: WebKitLoadEvent runs from started (0)
                             // to finished (3), so committed (2) gives `load-committed`.
                             // kLoadSteps must keep the order of that enum.
                             traceStartup(kLoadSteps[event]);
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkShell*>(self)->traceFirstFrame();
                         }),
                         this);
        g_signal_connect(context_.get(), "initialize-web-process-extensions",
                         G_CALLBACK(+[](WebKitWebContext*, gpointer) { traceStartup("web-process-launch"); }), nullptr);
    }
    // A session logout or Ctrl+C in a terminal closes like the window's button.
    auto onSignal = +[](gpointer self) -> gboolean {
        // GLib calls this from the main loop and not inside the signal handler, so ordinary code
        // may run here. The watch is kept, so a second Ctrl+C is again a close request and does
        // not kill the process.
        guarded("segnale", [&] { static_cast<GtkShell*>(self)->close_.request(); });
        return G_SOURCE_CONTINUE;
    };
    signalWatches_[0] = SourceId(g_unix_signal_add(SIGTERM, onSignal, this));
    signalWatches_[1] = SourceId(g_unix_signal_add(SIGINT, onSignal, this));
    signalWatches_[2] = SourceId(g_unix_signal_add(SIGHUP, onSignal, this));
}

void GtkShell::run() {
    // Good for one run per shell: closeWindow() drops the window and the view that the lines below
    // need.
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    navigation_.loadApp();
    gtk_widget_show_all(window_.get());
    // Keys reach the page from the start, without a click into it first.
    gtk_widget_grab_focus(GTK_WIDGET(webView_));
    g_main_loop_run(loop_.get());
}

void GtkShell::callPageFunction(std::string_view body, std::function<void(bool)> done) {
    using Done = std::function<void(bool)>;
    // `body` is the body of an async function, so it may use `await` and `return`, as
    // CloseProtocol::kFlushScript does. The length is passed because a string_view need not end in
    // a zero byte.
    webkit_web_view_call_async_javascript_function(
        webView_, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, pageCalls_.get(),
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            // Takes back the function released at the call below, so it is freed on every path out
            // of here, the cancelled one included.
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            GErrorPtr error;
            GObjectPtr<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, out(error)));
            // Cancelled means the window is closing or the shell is being destroyed: `done` is
            // dropped without being called, as what it refers to may be gone.
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            // Only a real boolean true counts. A script that throws leaves no value, and
            // `undefined` or the number 1 is not a boolean, so each of these gives false.
            const bool resolvedTrue = value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
            guarded("chiamata alla pagina", [&] { (*done)(resolvedTrue); });
        },
        std::make_unique<Done>(std::move(done)).release());
}

std::unique_ptr<Timer> GtkShell::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
    // The caller holds the timer: dropping it before the delay has passed removes the pending
    // source, and `fire` is never called.
    return std::make_unique<GtkTimer>(delay, std::move(fire));
}

void GtkShell::askCloseUnsaved(std::function<void(bool)> done) {
    dialogs_->askCloseUnsaved([done = std::move(done)](bool closeAnyway) { guarded("chiusura", [&] { done(closeAnyway); }); });
}

void GtkShell::closeWindow() {
    // The order matters. Pending page calls are cancelled and the bridge is detached while the
    // view still exists; then the window takes the view with it, and webView_ is cleared so that
    // later calls see there is none. The loop is missing if run() was never called.
    g_cancellable_cancel(pageCalls_.get());
    bridge_->detach();
    window_.reset();
    webView_ = nullptr;
    if (loop_) g_main_loop_quit(loop_.get());
}

std::string GtkShell::mainFrameUri() const {
    // Empty both after the window has closed and before anything was loaded, when WebKit returns
    // null.
    const char* uri = webView_ ? webkit_web_view_get_uri(webView_) : nullptr;
    return uri ? uri : "";
}

void GtkShell::loadPage(const std::string& uri) {
    if (webView_) webkit_web_view_load_uri(webView_, uri.c_str());
}

void GtkShell::openExternally(const std::string& uri) {
    GErrorPtr error;
    // Takes the display from the window, so this may be called only while the window exists.
    GObjectPtr<GdkAppLaunchContext> launch(gdk_display_get_app_launch_context(gtk_widget_get_display(window_.get())));
    gdk_app_launch_context_set_timestamp(launch.get(), GDK_CURRENT_TIME);
    // A browser started from here must not inherit our web view's tuning.
    g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(launch.get()), kScriptEngineTuning);
    // A failed launch is only written to stderr; the caller gets no result.
    if (!g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), out(error)))
        std::fprintf(stderr, "folioray: impossibile aprire il collegamento: %s\n", error ? error->message : "?");
}

void GtkShell::traceFirstFrame() {
    // Polls every 2 ms until the `root` element has a child, then waits for two animation frames:
    // the first callback runs just before the frame with the content is painted, the second only
    // after that frame.
    static constexpr std::string_view kWaitForFirstFrame =
        "await new Promise((done) => {"
        "  const check = () => document.getElementById('root')?.childElementCount"
        "    ? requestAnimationFrame(() => requestAnimationFrame(done)) : setTimeout(check, 2);"
        "  check();"
        "});"
        "return true;";
    webkit_web_view_call_async_javascript_function(
        webView_, kWaitForFirstFrame.data(), static_cast<gssize>(kWaitForFirstFrame.size()), nullptr, nullptr, nullptr,
        nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer self) {
            GErrorPtr error;
            GObjectPtr<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, out(error)));
            traceStartup("first-frame");
            static_cast<GtkShell*>(self)->tracePageSteps();
        },
        this);
}

// The page returns a JSON list of triples: a name, a time in milliseconds since the epoch
// (`timeOrigin` plus the page's own time) and a detail, which is a path for fetched files and
// empty otherwise. `slice(9)` cuts the nine characters of `folioray:`, so `folioray:note-loaded`
// becomes `note-loaded`. With both waits running out, the answer comes some 13 seconds after the
// page's start.
void GtkShell::tracePageSteps() {
    // The page's own clock, as wall-clock times: when it fetched each file
    // and reached its marks, and when a stored note and then its first
    // preview were on screen (two frames after each mark; none if the mark
    // does not come by ten seconds after start, or three after the note).
    static constexpr std::string_view kPageSteps =
        "const at = (t) => performance.timeOrigin + t;"
        "const onScreen = (mark, until) => new Promise((done) => {"
        "  const check = () => performance.getEntriesByName('folioray:' + mark).length"
        "    ? requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now())))"
        "    : performance.now() > until ? done(null) : setTimeout(check, 5);"
        "  check();"
        "});"
        "const shown = await onScreen('note-loaded', 10000);"
        "const previewShown = await onScreen('preview-shown', performance.now() + 3000);"
        "const steps = [];"
        "const nav = performance.getEntriesByType('navigation')[0];"
        "if (nav) steps.push(['page-response', at(nav.responseEnd), ''], ['page-interactive', at(nav.domInteractive), ''],"
        "  ['page-content-loaded', at(nav.domContentLoadedEventEnd), '']);"
        "for (const r of performance.getEntriesByType('resource'))"
        "  steps.push(['fetched', at(r.responseEnd), new URL(r.name).pathname]);"
        "for (const m of performance.getEntriesByType('mark'))"
        "  if (m.name.startsWith('folioray:')) steps.push([m.name.slice(9), at(m.startTime), '']);"
        "for (const p of performance.getEntriesByType('paint')) steps.push([p.name, at(p.startTime), '']);"
        "if (shown !== null) steps.push(['note-shown', at(shown), '']);"
        "if (previewShown !== null) steps.push(['preview-on-screen', at(previewShown), '']);"
        "return JSON.stringify(steps);";
    webkit_web_view_call_async_javascript_function(
        webView_, kPageSteps.data(), static_cast<gssize>(kPageSteps.size()), nullptr, nullptr, nullptr, pageCalls_.get(),
        +[](GObject* view, GAsyncResult* result, gpointer) {
            GErrorPtr error;
            GObjectPtr<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, out(error)));
            // A script error or a cancelled call leaves no string, and the trace then ends without
            // `trace-end`. The callback needs no shell, so its data is null.
            if (!value || !jsc_value_is_string(value.get())) return;
            GCharPtr text(jsc_value_to_string(value.get()));
            // Parsing with exceptions off turns bad text into a discarded value, which is not an
            // array and so ends at the next test.
            const auto steps = PageJson::parse(text.get(), nullptr, false);
            if (!steps.is_array()) return;
            for (const auto& step : steps) {
                // Skips any entry that is not a triple with a number in the middle, since
                // get<double>() would throw on it.
                if (!step.is_array() || step.size() != 3 || !step[1].is_number()) continue;
                traceStartupAt(step[0].get<std::string>(), step[1].get<double>(), step[2].get<std::string>());
            }
            traceStartup("trace-end");
        },
        nullptr);
}

void GtkShell::deliver(const PageJson& batch) {
    // The test is closed() and not closing(), so a close that is only under way does not hold back
    // batches. After the end they are dropped.
    if (!webView_ || close_.closed()) return;
    const std::string script = deliveryScript(batch);
    // Nothing waits for the result: without a callback, an error in the script is not reported
    // here.
    webkit_web_view_evaluate_javascript(webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkShell::returnFreedMemorySoon() {
#ifdef __GLIBC__
    // Calls made while the timer is pending are covered by it: calls at 0, 0.5 and 1.9 seconds
    // lead to a single trim at about 2 seconds. Later calls do not push it back.
    if (trimTimeout_) return;
    trimTimeout_ = SourceId(g_timeout_add_seconds(
        2,
        +[](gpointer data) -> gboolean {
            // Marks the timer as spent, so that the next call can start a new one.
            static_cast<GtkShell*>(data)->trimTimeout_.released();
            // Hands free heap pages back to the system. The 0 asks for no spare room to be kept at
            // the top of the heap.
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        this));
#endif
}

gboolean GtkShell::onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // The answer may come long after this callback, so the reply needs a reference of its own. It
    // is a shared_ptr because the lambda below goes into a copyable function object.
    std::shared_ptr<WebKitScriptMessageReply> ownedReply(webkit_script_message_reply_ref(reply),
                                                         ScriptMessageReplyUnref());
    // The context is borrowed from the message value; keeping it alive lets the answer string be
    // created later.
    auto context = std::shared_ptr<JSCContext>(retain(jsc_value_get_context(value)).release(), GObjectUnref());
    guarded("messaggio dalla pagina", [&] {
        // A message that is not a string is passed on as nullopt, so the gate decides what to do
        // with it. The text is freed at the end of this block, so the gate may use the view only
        // during receive().
        GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
        self->gate_->receive(text ? std::optional<std::string_view>(text.get()) : std::nullopt,
                             [ownedReply, context](const std::string& envelope) {
                                 GObjectPtr<JSCValue> answer(jsc_value_new_string(context.get(), envelope.c_str()));
                                 webkit_script_message_reply_return_value(ownedReply.get(), answer.get());
                             });
    });
    // TRUE tells WebKit that the message is handled here, so the reply may follow later.
    return TRUE;
}

gboolean GtkShell::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // Must come before the cast below: a response decision is of another class and carries no
    // navigation action. FALSE leaves it to WebKit.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto kind = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ? NavigationRequest::Kind::navigation
                                                                             : NavigationRequest::Kind::newWindow;
    // A clicked link counts as the user's act even when WebKit reports no gesture for it.
    const bool byUser = webkit_navigation_action_is_user_gesture(action) ||
                        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    bool allowed = false;  // refused, should the flow fail
    guarded("navigazione", [&] { allowed = self->navigation_.allows(kind, uri ? uri : "", byUser); });
    // FALSE lets WebKit go on with its default, which is to follow the navigation. A refusal needs
    // both the ignore and TRUE, or the default would still run.
    if (allowed) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void GtkShell::onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    guarded("risorsa dell'interfaccia", [&] {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        const char* path = webkit_uri_scheme_request_get_path(request);
        const auto start = std::chrono::steady_clock::now();
        auto response = respondWithAsset(self->assets_, self->assetOrigin_, uri ? uri : "", path ? path : "");
        if (startupTraced()) {
            const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
            // Written before the response is moved away below, as the size would then be lost. A
            // line reads like `/index.html 2048 B in 0.125000 ms`.
            traceStartup("served", std::string(path ? path : "") + " " + std::to_string(response.body.size()) + " B in " +
                                       std::to_string(took.count()) + " ms");
        }
        finishWith(request, std::move(response));
    });
}

std::string GtkShell::windowTitle() const {
    return window_ ? gtk_window_get_title(GTK_WINDOW(window_.get())) : "";
}

void GtkShell::windowSize(bool inner, int& width, int& height) const {
    // Both stay zero once the window has closed, so callers get defined values in any case.
    width = height = 0;
    if (!window_) return;
    // The inner size is the area given to the web view, the outer one the window's. Both are in
    // GTK's logical pixels: a width of 1200 at scale factor 2 covers 2400 device pixels.
    if (inner) {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(webView_), &a);
        width = a.width;
        height = a.height;
    } else {
        gtk_window_get_size(GTK_WINDOW(window_.get()), &width, &height);
    }
}

// These four also answer after closing: 1.0 for the scale and false for the rest, as the null test
// comes before GTK is asked.
double GtkShell::scaleFactor() const { return window_ ? gtk_widget_get_scale_factor(window_.get()) : 1.0; }
bool GtkShell::isMaximized() const { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_.get())); }
bool GtkShell::isVisible() const { return window_ && gtk_widget_get_visible(window_.get()); }
bool GtkShell::isFocused() const { return window_ && gtk_window_is_active(GTK_WINDOW(window_.get())); }

void GtkShell::present() {
    // A window that is already on its way out is not brought to the front again.
    if (window_ && !close_.closing()) gtk_window_present(GTK_WINDOW(window_.get()));
}

}  // namespace folioray
