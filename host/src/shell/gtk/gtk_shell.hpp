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
#include "shell/close_protocol.hpp"
#include "shell/page_connection.hpp"
#include "shell/shell.hpp"

namespace folioray {

class GtkDialogs;

// Destroys a toplevel window (GTK owns it; destroying drops GTK's reference).
struct GtkWidgetDestroy {
    void operator()(GtkWidget* w) const {
        if (w) gtk_widget_destroy(w);
    }
};
using WindowPtr = std::unique_ptr<GtkWidget, GtkWidgetDestroy>;

// The Linux shell: a GTK 3 window holding one WebKitGTK web view. Everything
// it decides (what to serve, where the page may go, how answers and closing
// travel) is in the shell's pure pieces; this is the glue to GTK and WebKit.
class GtkShell final : public Shell, private PageConnection {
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
    void requestClose();
    void takeCloseStep(CloseProtocol::Step step);
    void closeNow();
    bool fromAppPage() const;
    // With FOLIORAY_TRACE_STARTUP set, prints the wall-clock time at which the
    // interface has painted its first frame (read by bench/startup).
    void traceFirstFrame();
    // Hands the allocator's free pages back to the system a little after a
    // large message, once its copies are gone.
    void returnFreedMemorySoon();

    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);

    ShellOptions options_;
    const AssetCatalog& assets_;
    AssetOrigin assetOrigin_;
    CloseProtocol close_;
    // The app page has been let into the main frame; from then on the main
    // frame stays where it is, until the host itself loads the page again.
    bool appShown_ = false;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> contentManager_;
    WindowPtr window_;
    WebKitWebView* webView_ = nullptr;  // owned by the window
    std::unique_ptr<GtkDialogs> dialogs_;
    std::unique_ptr<Bridge> bridge_;
    GMainLoopPtr loop_;
    SourceId closeTimeout_;
    SourceId signalWatches_[3];
    SourceId trimTimeout_;
};

}  // namespace folioray
