#pragma once

#include <string>

#include "shell/permissions.hpp"

namespace folioray {

class Bridge;
class Dialogs;

// The one window, as the app configures it.
struct WindowConfig {
    std::string title;
    int width = 0;
    int height = 0;
    int minWidth = 0;
    int minHeight = 0;
};

struct ShellOptions {
    bool automation = false;     // driven by WebDriver
    std::string scheme;          // the app's own URI scheme, e.g. "folioray"
    std::string assetOrigin;     // where that scheme serves the embedded interface
    std::string entryPage;       // e.g. "/index.html"
    std::string startUrl;        // the entry page (embedded assets or a dev server)
    std::string allowedOrigin;   // the only origin that may use the bridge
    std::string dataFolderName;  // under the user's data and cache folders
    std::string productName;     // announced to automation sessions
    WindowConfig window;
    PermissionSet permissions;   // what the window's page may call
};

// The desktop shell: one window with a web view, the app-internal asset
// origin, the bridge and native dialogs. One backend per platform.
class Shell {
public:
    virtual ~Shell() = default;
    virtual Bridge& bridge() = 0;
    virtual Dialogs& dialogs() = 0;
    // Loads the entry page, shows the window and runs the event loop until the
    // window has closed.
    virtual void run() = 0;
    virtual std::string windowTitle() const = 0;
    virtual void windowSize(bool inner, int& width, int& height) const = 0;
    virtual double scaleFactor() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isFocused() const = 0;
};

}  // namespace folioray
