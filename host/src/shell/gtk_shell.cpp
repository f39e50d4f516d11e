/*
 * Runs the app's window on GTK 3 and WebKitGTK: it serves the embedded interface through a custom
 * URI scheme, passes script messages to the bridge and sends the bridge's batches back as
 * JavaScript. The constructor builds the web context, content manager, window, view, dialogs and
 * bridge in that order, since each later piece uses earlier ones, and connects the signals last.
 * run() then loads the start page and blocks in the main loop. Closing has two steps:
 * requestClose() lets the page flush its edits, and finishClose() tears the window down and ends
 * the loop. Callbacks get the shell as a raw pointer, so it must outlive them.
 */
#include "shell/gtk_shell.hpp"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <glib-unix.h>
#include <libsoup/soup.h>

#include "app/config.hpp"
#include "plugins/gtk_dialogs.hpp"
#include "shell/permissions.hpp"
#include "shell/print_setup.hpp"

// Two steps are needed because # does not expand its argument: the outer macro expands
// FOLIORAY_WINDOW_ICON to its value first, and the inner one puts quotes around the result. With
// one step, .incbin would look for a file literally called FOLIORAY_WINDOW_ICON.
#define FOLIORAY_STR2(x) #x
#define FOLIORAY_STR(x) FOLIORAY_STR2(x)
// The window icon, compiled in so that no file has to be found at run time.
__asm__(".section .rodata\n"
        ".balign 16\n"
        "folioray_window_icon:\n"
        ".incbin \"" FOLIORAY_STR(FOLIORAY_WINDOW_ICON) "\"\n"
        "folioray_window_icon_end:\n"
        ".previous\n");
// C linkage keeps these names unmangled, so they match the assembler labels above. They mark
// addresses and carry no length; the icon's size is the distance between the two.
extern "C" const unsigned char folioray_window_icon[];
extern "C" const unsigned char folioray_window_icon_end[];

namespace folioray {

using Json = nlohmann::json;

namespace {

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
    // Removing an item changes the menu's own list, so the loop walks a shallow copy. g_list_free
    // then frees just the copied nodes, not the items, which belong to the menu.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* l = items; l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        auto action = webkit_context_menu_item_get_stock_action(item);
        for (auto dropped : kDropped)
            if (action == dropped) webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    // Returning TRUE from this signal suppresses the menu.
    return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu at all
}

// Decodes the embedded PNG and sets it as the icon. A failure at any step leaves the window
// without this icon and does not stop start-up.
void setWindowIcon(GtkWindow* window) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return;
    auto size = static_cast<gsize>(folioray_window_icon_end - folioray_window_icon);
    // The loader has to be closed before its pixbuf can be relied on as complete, and closing also
    // reports truncated data.
    if (gdk_pixbuf_loader_write(loader.get(), folioray_window_icon, size, nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        // The pixbuf belongs to the loader; the window takes its own reference, so the loader can
        // be released on return.
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window, icon);
    }
}

// How long the page may take to write pending edits before the window closes.
constexpr guint kCloseFlushTimeoutMs = 5000;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A template because both nlohmann::json and ordered_json, which keeps keys in insertion order,
// are distinct types that need dumping. The -1 indent gives compact, single-line output.
template <class J>
std::string dumpJson(const J& value) {
    // Replace rather than throw on invalid UTF-8 (file names can hold any bytes).
    return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

// Appends the package name to a base directory, giving the app its own folder. The temporary
// std::string supplies a terminated C string that lives until g_build_filename has returned; the
// result is copied before dir frees the buffer.
std::string userDir(const char* base) {
    GCharPtr dir(g_build_filename(base, std::string(kPackageName).c_str(), nullptr));
    return dir.get();
}

// Answers a scheme request with a 404 and a short text body. kBody is static because the stream
// does not copy it and WebKit may read it after this function has returned.
void finishNotFound(WebKitURISchemeRequest* request) {
    static constexpr std::string_view kBody = "Not Found";
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(kBody.data(), kBody.size(), nullptr));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), kBody.size()));
    webkit_uri_scheme_response_set_status(response.get(), SOUP_STATUS_NOT_FOUND, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Turns a command's result into the object the page receives: {"ok":false,"error":...},
// {"ok":true,"value":null,"bytes":...} or {"ok":true,"value":...}. The caller owns the returned
// reference.
JSCValue* envelope(JSCContext* context, const CommandResult& result) {
    if (!result.isOk()) {
        nlohmann::ordered_json e{{"ok", false}, {"error", result.errorMessage()}};
        return jsc_value_new_from_json(context, dumpJson(e).c_str());
    }
    // Bytes are tested before the plain value, so a result that carries bytes reports its value as
    // null.
    if (const auto& bytes = result.byteValue()) {
        // Base64 text: an ArrayBuffer does not survive the trip to the page.
        GCharPtr encoded(g_base64_encode(bytes->data(), bytes->size()));
        // Plain concatenation is enough here, since the base64 alphabet holds no character that
        // JSON must escape. The bytes 1, 2, 3 give "bytes":"AQID".
        std::string json = std::string("{\"ok\":true,\"value\":null,\"bytes\":\"") + encoded.get() + "\"}";
        return jsc_value_new_from_json(context, json.c_str());
    }
    nlohmann::ordered_json ok{{"ok", true}, {"value", result.value()}};
    return jsc_value_new_from_json(context, dumpJson(ok).c_str());
}

}  // namespace

// The catalog is kept by reference and must outlive the shell, as later scheme requests read from
// it. The policy text is computed once here from the script digests and reused for each entry page
// response.
GtkShell::GtkShell(ShellOptions options, CommandRegistry& registry, const AssetCatalog& assets)
    : options_(std::move(options)), assets_(assets), csp_(contentSecurityPolicy(assets.scriptDigests)) {
    std::string dataDir = userDir(g_get_user_data_dir());
    std::string cacheDir = userDir(g_get_user_cache_dir());
    // A persistent data manager: local storage (the app's settings) survives restarts.
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", dataDir.c_str(), "base-cache-directory",
                                                         cacheDir.c_str(), nullptr));
    // The context holds its own reference to the data manager, so the local one may be dropped at
    // the end of the constructor.
    context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    if (!context_) throw std::runtime_error("impossibile creare il contesto web");

    // Registered before a page is loaded, so that the first request for the app's scheme already
    // finds its handler.
    webkit_web_context_register_uri_scheme(context_.get(), std::string(kAppScheme).c_str(), &GtkShell::onSchemeRequest,
                                           this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context_.get());
    // Secure, or crypto.randomUUID and the clipboard API are missing.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());

    if (options_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        // The automation session asks for a view through create-web-view; it is handed the
        // existing one, so tests drive the real window. The shell pointer travels as data from the
        // outer handler to the inner one.
        g_signal_connect(context_.get(), "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             auto* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, std::string(kProductName).c_str());
                             webkit_application_info_set_version(info, 0, 1, 0);
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                                                  return static_cast<GtkShell*>(self)->webView_;
                                              }),
                                              data);
                         }),
                         this);
    }

    contentManager_ = adopt(webkit_user_content_manager_new());
    // With the reply variant, the page's postMessage returns a promise that settles with the
    // shell's answer. The null world name means the page's own script world. The name here and the
    // detail after "::" in the signal below must stay equal.
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_.get(), "folioray", nullptr);
    g_signal_connect(contentManager_.get(), "script-message-with-reply-received::folioray",
                     G_CALLBACK(&GtkShell::onScriptMessage), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), std::string(kWindowTitle).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), kWindowWidth, kWindowHeight);
    GdkGeometry hints{};
    hints.min_width = kWindowMinWidth;
    hints.min_height = kWindowMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    setWindowIcon(GTK_WINDOW(window_));

    createWebView();
    dialogs_ = std::make_unique<GtkDialogs>(GTK_WINDOW(window_));
    // The bridge reaches the page through the PageConnection interface alone, which ends in
    // deliver().
    bridge_ = std::make_unique<Bridge>(registry, mainWindowPermissions(), static_cast<PageConnection&>(*this));
    connectSignals();
}

// After a normal close finishClose() has already cleared the timer id and the window, so what
// remains is a second detach() and releasing the loop. The other branches serve a shell destroyed
// without having closed. detach() comes before the window goes, as in finishClose().
GtkShell::~GtkShell() {
    if (closeTimeout_) g_source_remove(closeTimeout_);
    if (bridge_) bridge_->detach();
    if (window_) gtk_widget_destroy(window_);
    if (loop_) g_main_loop_unref(loop_);
}

Dialogs& GtkShell::dialogs() { return *dialogs_; }

// Creates the view with its context, content manager and automation flag as construction
// properties, because WebKit does not let them change later. Needs context_, contentManager_ and
// window_ to be set.
void GtkShell::createWebView() {
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", options_.automation ? TRUE : FALSE,
        "javascript-can-access-clipboard", TRUE,
        "enable-write-console-messages-to-stdout", options_.automation ? TRUE : FALSE,
        "enable-back-forward-navigation-gestures", FALSE,
        nullptr);
    // Compositing off by default: measured here without a GPU, it tripled
    // key-to-paint latency and slows start-up; FOLIORAY_HW_ACCEL=on-demand or
    // always brings it back where a GPU makes it pay.
    auto policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    // An unset variable or an unknown value leaves acceleration off.
    if (const char* env = g_getenv("FOLIORAY_HW_ACCEL")) {
        std::string_view p(env);
        if (p == "always") policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        else if (p == "on-demand") policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    }
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
    webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                            contentManager_.get(), "settings", settings, "is-controlled-by-automation",
                                            options_.automation ? TRUE : FALSE, nullptr));
    // The view holds its own reference to the settings, so the one from creation is given up.
    g_object_unref(settings);
    if (!webView_) throw std::runtime_error("impossibile creare la vista web");
    // Channels are fractions of 255: 0.035 × 255 ≈ 9 (0x09) and 0.043 × 255 ≈ 11 (0x0b).
    GdkRGBA background{0.035, 0.035, 0.043, 1.0};  // #09090b, so no white flash before the first frame
    webkit_web_view_set_background_color(webView_, &background);
    // The new view has a floating reference, which the container takes over. From here the window
    // owns it and webView_ is a borrowed pointer, to be cleared when the window is destroyed.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(webView_));
}

// Routes the window button, the page's own close and process signals into requestClose(), so each
// gets the same flush of pending edits. Needs both the window and the view.
void GtkShell::connectSignals() {
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<GtkShell*>(self)->requestClose();
                         // TRUE stops GTK's default handler, which would destroy the window before
                         // the page has saved.
                         return TRUE;
                     }),
                     this);
    g_signal_connect(webView_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         static_cast<GtkShell*>(self)->requestClose();
                     }),
                     this);
    g_signal_connect(webView_, "decide-policy", G_CALLBACK(&GtkShell::onDecidePolicy), this);
    g_signal_connect(webView_, "context-menu", G_CALLBACK(&onContextMenu), nullptr);
    presetPrintPageSetup(webView_);
    g_signal_connect(webView_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
                         auto* shell = static_cast<GtkShell*>(self);
                         // During a close there is no point in bringing the interface back;
                         // finishClose() is already on its way.
                         if (shell->closing_) return;
                         std::fprintf(stderr, "folioray: il processo web è terminato (%d), ricarico l'interfaccia\n",
                                      static_cast<int>(reason));
                         // Loads the start address instead of reloading, so the interface comes
                         // back from a known page.
                         webkit_web_view_load_uri(view, shell->options_.startUrl.c_str());
                     }),
                     this);
    // The handler runs on each finished load, so a reload after a web process crash prints another
    // trace line.
    if (g_getenv("FOLIORAY_TRACE_STARTUP")) {
        g_signal_connect(webView_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkShell*>(self)->traceFirstFrame();
                         }),
                         this);
    }
    // A session logout or Ctrl+C in a terminal closes like the window's button.
    auto onSignal = +[](gpointer self) -> gboolean {
        static_cast<GtkShell*>(self)->requestClose();
        // Keeps the watch installed. A second Ctrl+C is then caught too and ignored by
        // requestClose(), instead of killing the process in the middle of the flush.
        return G_SOURCE_CONTINUE;
    };
    // GLib calls the handler from the main loop, not in signal context, which is why it may use
    // GTK and WebKit.
    g_unix_signal_add(SIGTERM, onSignal, this);
    g_unix_signal_add(SIGINT, onSignal, this);
    g_unix_signal_add(SIGHUP, onSignal, this);
}

// Blocks until finishClose() quits the loop. The loop has to exist before anything can close the
// window, or there would be nothing to quit.
void GtkShell::run() {
    loop_ = g_main_loop_new(nullptr, FALSE);
    webkit_web_view_load_uri(webView_, options_.startUrl.c_str());
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(webView_));
    g_main_loop_run(loop_);
}

// Starts the close and returns at once. The page's answer and the timer race, and the first to
// arrive calls finishClose(): a flush of 300 ms closes the window then, while a hung page is cut
// off at 5000 ms. closing_ is never reset, so repeated requests do nothing.
void GtkShell::requestClose() {
    if (closing_) return;
    closing_ = true;
    closeTimeout_ = g_timeout_add(kCloseFlushTimeoutMs, +[](gpointer self) -> gboolean {
        auto* shell = static_cast<GtkShell*>(self);
        // This source is removed by the return value below. Clearing the id first keeps
        // finishClose() from removing it a second time.
        shell->closeTimeout_ = 0;
        std::fprintf(stderr, "folioray: la pagina non ha risposto in tempo alla chiusura\n");
        shell->finishClose();
        return G_SOURCE_REMOVE;
    }, this);
    // The text runs as the body of an async function, so the call completes when beforeClose() has
    // settled. A page without a bridge completes immediately. The result is not read: a script
    // error closes the window just as success does.
    webkit_web_view_call_async_javascript_function(
        webView_,
        "const b = window.__FOLIORAY_BRIDGE__; if (b && b.beforeClose) await b.beforeClose(); return true;", -1,
        nullptr, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer self) {
            // The shell outlives the loop, and the loop runs until finishClose.
            static_cast<GtkShell*>(self)->finishClose();
        },
        this);
}

// Second step of closing, reached from the timer or the script callback. closed_ is set before any
// teardown, so whichever comes second, even while the window is being destroyed, returns at once.
void GtkShell::finishClose() {
    if (closed_) return;
    closed_ = true;
    if (closeTimeout_) {
        g_source_remove(closeTimeout_);
        closeTimeout_ = 0;
    }
    // Detached while the view still exists, so the bridge lets go of the page before the page
    // disappears.
    bridge_->detach();
    gtk_widget_destroy(window_);
    // Destroying the window also takes the view with it. With both pointers null, deliver() and
    // fromAppPage() return early and the window queries fall back to their defaults.
    window_ = nullptr;
    webView_ = nullptr;
    if (loop_) g_main_loop_quit(loop_);
}

// Checks every 2 ms until the root element has a child, then waits for two animation frames. A
// frame callback runs before its frame is painted, so only the second one shows that the first
// frame has passed.
void GtkShell::traceFirstFrame() {
    static constexpr const char* kWaitForFirstFrame =
        "await new Promise((done) => {"
        "  const check = () => document.getElementById('root')?.childElementCount"
        "    ? requestAnimationFrame(() => requestAnimationFrame(done)) : setTimeout(check, 2);"
        "  check();"
        "});"
        "return true;";
    webkit_web_view_call_async_javascript_function(
        webView_, kWaitForFirstFrame, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer) {
            // Microseconds become milliseconds: 1700000000123456 prints as 1700000000123.
            std::fprintf(stderr, "folioray-trace: first-frame %lld\n", static_cast<long long>(g_get_real_time() / 1000));
        },
        nullptr);
}

// Tells whether the view currently shows the app's origin. The added slash makes the host match in
// full: without it, an origin ending in "host" would also accept one ending in "hosting".
bool GtkShell::fromAppPage() const {
    if (!webView_) return false;
    const char* uri = webkit_web_view_get_uri(webView_);
    return uri && startsWith(uri, options_.allowedOrigin + "/");
}

// Called by the bridge to push a batch to the page. JSON text is a valid JavaScript expression, so
// it goes straight in as the argument. The && guard drops the batch when the page has no bridge
// yet, and with no callback given, script errors go unnoticed here.
void GtkShell::deliver(const nlohmann::ordered_json& batch) {
    if (!webView_ || closed_) return;
    std::string script = "window.__FOLIORAY_BRIDGE__&&window.__FOLIORAY_BRIDGE__.deliver(" + dumpJson(batch) + ")";
    webkit_web_view_evaluate_javascript(webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// Entry point for page messages: checks the sender, then the type, and only then hands the text to
// the bridge. Each path gives an answer function the chance to settle the page's promise, and TRUE
// tells WebKit that the reply is taken care of.
gboolean GtkShell::onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // WebKit lends the reply and the context for the duration of the signal. Taking references
    // lets the answer be given after this handler has returned; shared_ptr also keeps the lambda
    // copyable.
    std::shared_ptr<WebKitScriptMessageReply> ownedReply(webkit_script_message_reply_ref(reply),
                                                         webkit_script_message_reply_unref);
    std::shared_ptr<JSCContext> context(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))),
                                        g_object_unref);
    auto answer = [ownedReply, context](CommandResult result) {
        GObjectPtr<JSCValue> v(envelope(context.get(), result));
        webkit_script_message_reply_return_value(ownedReply.get(), v.get());
    };
    if (!self->fromAppPage()) {
        answer(CommandResult::error("Il bridge risponde solo alla pagina di Folioray"));
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        answer(CommandResult::error("Messaggio non valido dalla pagina: attesa una stringa JSON"));
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    self->bridge_->handleMessage(text.get(), answer);
    return TRUE;
}

// Decides where the view may go. FALSE leaves the decision to WebKit, as for response checks and
// navigation within the app's origin; TRUE means it was settled here. New windows are refused even
// for the app's own pages.
gboolean GtkShell::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A missing address becomes an empty string, which matches no prefix below and is therefore
    // refused.
    std::string_view target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && startsWith(target, self->options_.allowedOrigin + "/"))
        return FALSE;
    // Nothing else may replace the app (and the unsaved text in it); web
    // links the user clicked open in the browser instead.
    webkit_policy_decision_ignore(decision);
    bool userClick = webkit_navigation_action_is_user_gesture(action) ||
                     webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    // A clicked https link is refused in the view and opened outside, while a script redirect to
    // the same address is just refused. A matching prefix also proves that uri is not null when it
    // is passed on.
    if (userClick && (startsWith(target, "https://") || startsWith(target, "http://") || startsWith(target, "mailto:"))) {
        GError* error = nullptr;
        if (!gtk_show_uri_on_window(GTK_WINDOW(self->window_), uri, GDK_CURRENT_TIME, &error)) {
            std::fprintf(stderr, "folioray: impossibile aprire il collegamento: %s\n", error ? error->message : "?");
            g_clear_error(&error);
        }
    }
    return TRUE;
}

// Serves one request for the app's scheme from the embedded catalog. A foreign origin, an unknown
// path and a failed decompression all end in the same 404.
void GtkShell::onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !startsWith(uri, std::string(kAppOrigin) + "/")) return finishNotFound(request);
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    // An empty or missing path counts as "/", and "/" stands for the entry page. The mapping comes
    // first because the lookup, the MIME type and the policy header below all use the final path.
    std::string path = rawPath && *rawPath ? rawPath : "/";
    if (path == "/") path = std::string(kEntryPage);
    const EmbeddedAsset* asset = findAsset(self->assets_, path);
    if (!asset) return finishNotFound(request);
    auto bytes = decompressAsset(self->assets_, *asset);
    if (!bytes) return finishNotFound(request);

    // WebKit reads the body after this function returns, so the bytes move to the heap. The
    // GBytes, the stream and the response then hold one another by reference, and the vector is
    // deleted with the last of them.
    auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));  // released with the GBytes
    GBytesPtr gbytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                                owned));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(gbytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(gbytes.get()))));
    std::string mime(mimeTypeForPath(path));
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    // Setting headers replaces all of them, the content type included.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // "text/html" becomes "text/html; charset=utf-8", while "image/png" stays as it is.
    std::string contentType = mime.starts_with("text/") ? mime + "; charset=utf-8" : mime;
    soup_message_headers_append(headers, "Content-Type", contentType.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The policy governs a document and what it loads, so it goes out with the entry page and not
    // with each asset.
    if (path == kEntryPage) soup_message_headers_append(headers, "Content-Security-Policy", self->csp_.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string GtkShell::windowTitle() const { return window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : ""; }

// Inner is the area given to the web view, outer the window's size as GTK reports it. Both are in
// logical pixels: 800 wide at a scale factor of 2 covers 1600 device pixels. After closing, both
// values are 0.
void GtkShell::windowSize(bool inner, int& width, int& height) const {
    width = height = 0;
    if (!window_) return;
    if (inner) {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(webView_), &a);
        width = a.width;
        height = a.height;
    } else {
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    }
}

// Once the window is gone this query gives a neutral 1.0 and the three below give false, so
// callers need not check for a closed window.
double GtkShell::scaleFactor() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1.0; }
bool GtkShell::isMaximized() const { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }
bool GtkShell::isVisible() const { return window_ && gtk_widget_get_visible(window_); }
bool GtkShell::isFocused() const { return window_ && gtk_window_is_active(GTK_WINDOW(window_)); }

}  // namespace folioray
