#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/glib_ptr.hpp"
#include "core/result.hpp"
#include "shell/asset_catalog.hpp"
#include "shell/asset_response.hpp"
#include "shell/bridge.hpp"
#include "shell/close_flow.hpp"
#include "shell/message_gate.hpp"
#include "shell/navigation_flow.hpp"
#include "shell/page_connection.hpp"
#include "shell/shell.hpp"
#include "shell/window_backend.hpp"

namespace folioray {

class GtkDialogs;

// Destroys a toplevel window (GTK owns it; destroying drops GTK's reference).
struct GtkWidgetDestroy {
    void operator()(GtkWidget* w) const {
        if (w) gtk_widget_destroy(w);
    }
};
using WindowPtr = std::unique_ptr<GtkWidget, GtkWidgetDestroy>;

// The Linux shell: a GTK 3 window holding one WebKitGTK web view. What it
// decides (what to serve, where the page may go, who may use the bridge, how
// answers and closing travel) is in the shell's pure pieces and flows; this
// turns GTK and WebKit signals into calls on those and gives them the
// window's primitives.
class GtkShell final : public Shell, private PageConnection, private WindowBackend {
    struct Key {
        explicit Key() = default;
    };

public:
    // Sets what the web process inherits from this one's environment. Call
    // first thing, before gtk_init and before any thread starts.
    static void prepareEnvironment();
    // Call gtk_init first. Fails when the window or web view cannot be made.
    static Result<std::unique_ptr<GtkShell>> create(ShellOptions options, CommandRegistry& registry,
                                                    const AssetCatalog& assets);
    // Through create() only.
    GtkShell(Key, ShellOptions options, const AssetCatalog& assets);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    Bridge& bridge() override { return *bridge_; }
    Dialogs& dialogs() override;
    void run() override;
    std::string windowTitle() const override;
    void windowSize(bool inner, int& width, int& height) const override;
    double scaleFactor() const override;
    bool isMaximized() const override;
    bool isVisible() const override;
    bool isFocused() const override;

    // Brings the window to the front (a second launch of the app).
    void present();
    GtkWindow* nativeWindow() const { return window_ ? GTK_WINDOW(window_.get()) : nullptr; }

private:
    Result<void> build(CommandRegistry& registry);
    void deliver(const PageJson& batch) override;
    void createWindow();
    Result<void> createWebView();
    void connectSignals();
    // With FOLIORAY_TRACE_STARTUP set, prints the wall-clock time at which the
    // interface has painted its first frame, then the page's own start-up
    // steps (read by bench/startup).
    void traceFirstFrame();
    void tracePageSteps();

    void callPageFunction(std::string_view body, std::function<void(bool resolvedTrue)> done) override;
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void askCloseUnsaved(std::function<void(bool closeAnyway)> done) override;
    void closeWindow() override;
    std::string mainFrameUri() const override;
    void loadPage(const std::string& uri) override;
    void openExternally(const std::string& uri) override;
    void returnFreedMemorySoon() override;

    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);

    ShellOptions options_;
    const AssetCatalog& assets_;
    AssetOrigin assetOrigin_;
    CloseFlow close_;
    NavigationFlow navigation_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> contentManager_;
    WindowPtr window_;
    WebKitWebView* webView_ = nullptr;  // owned by the window
    std::unique_ptr<GtkDialogs> dialogs_;
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<MessageGate> gate_;
    // Cancelled with the window: no page call answers into a closed shell.
    GObjectPtr<GCancellable> pageCalls_;
    GMainLoopPtr loop_;
    SourceId signalWatches_[3];
    SourceId trimTimeout_;
};

}  // namespace folioray
