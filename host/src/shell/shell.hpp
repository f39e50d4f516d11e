#pragma once

#include <string>

namespace folioray {

class Bridge;
class Dialogs;

struct ShellOptions {
    bool automation = false;   // driven by WebDriver
    std::string startUrl;      // the entry page (embedded assets or a dev server)
    std::string allowedOrigin; // the only origin that may use the bridge
};

// The desktop shell: one window with a web view, the app-internal asset
// origin, the bridge and native dialogs. One backend per platform.
class Shell {
public:
    virtual ~Shell() = default;
    virtual Bridge& bridge() = 0;
    virtual Dialogs& dialogs() = 0;
    // Loads the entry page, shows the window and runs the event loop until the
    // window has closed. Throws std::runtime_error when the shell cannot run.
    virtual void run() = 0;
    virtual std::string windowTitle() const = 0;
    virtual void windowSize(bool inner, int& width, int& height) const = 0;
    virtual double scaleFactor() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isFocused() const = 0;
};

}  // namespace folioray
