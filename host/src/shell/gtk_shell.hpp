#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/asset_catalog.hpp"
#include "shell/bridge.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/page_connection.hpp"
#include "shell/shell.hpp"

namespace folioray {

class GtkDialogs;

// The Linux shell: a GTK 3 window holding one WebKitGTK web view.
class GtkShell : public Shell, private PageConnection {
public:
    // Call gtk_init first. Throws std::runtime_error when the window or web
    // view cannot be created.
    GtkShell(ShellOptions options, CommandRegistry& registry, const AssetCatalog& assets);
    ~GtkShell() override;

    Bridge& bridge() override { return *bridge_; }
    Dialogs& dialogs() override;
    void run() override;
    std::string windowTitle() const override;
    void windowSize(bool inner, int& width, int& height) const override;
    double scaleFactor() const override;
    bool isMaximized() const override;
    bool isVisible() const override;
    bool isFocused() const override;

private:
    void deliver(const nlohmann::ordered_json& batch) override;

    void createWebView();
    void connectSignals();
    // Asks the page to write what it has not saved yet, then closes; the
    // page gets a bounded time to answer.
    void requestClose();
    void finishClose();

    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);

    bool fromAppPage() const;
    // With FOLIORAY_TRACE_STARTUP set, prints the wall-clock time at which the
    // interface has painted its first frame (read by bench/startup).
    void traceFirstFrame();

    ShellOptions options_;
    const AssetCatalog& assets_;
    std::string csp_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> contentManager_;
    GtkWidget* window_ = nullptr;     // owned by GTK; destroyed by finishClose or our destructor
    WebKitWebView* webView_ = nullptr;  // owned by the window
    std::unique_ptr<GtkDialogs> dialogs_;
    std::unique_ptr<Bridge> bridge_;
    GMainLoop* loop_ = nullptr;
    bool closing_ = false;
    bool closed_ = false;
    guint closeTimeout_ = 0;
};

}  // namespace folioray
