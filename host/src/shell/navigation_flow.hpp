#pragma once

#include <string>
#include <string_view>

#include "shell/close_flow.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/window_backend.hpp"

namespace folioray {

// Keeps the app in the main frame: the host's own load of the app page is
// the only one let through, links the user clicks to the web or mail open
// outside, and a web process that died takes the app page again.
class NavigationFlow {
public:
    NavigationFlow(WindowBackend& backend, const CloseFlow& close, std::string appOrigin, std::string startUrl)
        : backend_(backend), close_(close), appOrigin_(std::move(appOrigin)), startUrl_(std::move(startUrl)) {}

    // The host's own load of the app page.
    void loadApp();
    // True when the page may go to `uri`; a refused request may have been
    // handed to the browser.
    bool allows(NavigationRequest::Kind kind, std::string_view uri, bool byUser);
    // The page's web process ended without being asked to, taking the page
    // with it. True when the app page is loaded again: not while the window
    // closes.
    bool pageProcessEnded();

private:
    WindowBackend& backend_;
    const CloseFlow& close_;
    const std::string appOrigin_;
    const std::string startUrl_;
    // The app page has been let into the main frame; from then on the main
    // frame stays where it is, until the host itself loads the page again.
    bool appShown_ = false;
};

}  // namespace folioray
