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
};

enum class NavigationDecision {
    allow,
    refuse,
    // Refused here and opened in the user's browser instead.
    openExternally,
};

// Nothing may replace the app (and the unsaved text in it); web and mail
// links the user clicked open in the browser instead.
NavigationDecision decideNavigation(const NavigationRequest& request, std::string_view appOrigin);

}  // namespace folioray
