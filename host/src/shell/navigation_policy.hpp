#pragma once

#include <string_view>

namespace folioray {

// Whether `uri` is a page of the app itself (served from `origin`); only
// such a page may use the bridge or replace the current one.
bool isAppPage(std::string_view uri, std::string_view origin);

struct NavigationRequest {
    enum class Kind { navigation, newWindow };
    Kind kind;
    std::string_view uri;
    bool byUser;  // a link the user clicked, or a user gesture
    // The app page is already loaded (or loading) in the main frame. Only
    // the host's own load of it is allowed, never a second one: a reload
    // drops the unsaved text, and a link to a path of ours is not a page.
    bool appShown = false;
};

enum class NavigationDecision {
    allow,
    refuse,
    // Refused here and opened in the user's browser instead.
    openExternally,
};

// Nothing may replace the app (and the unsaved text in it): after the first
// load every navigation is refused (the page handles its own anchors and
// note links); web and mail links the user clicked open in the browser.
NavigationDecision decideNavigation(const NavigationRequest& request, std::string_view appOrigin);

}  // namespace folioray
