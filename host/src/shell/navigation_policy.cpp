/*
 * Classifies navigation requests purely by comparing URI text, testing for the app's own page
 * before web and mail links.
 */
#include "shell/navigation_policy.hpp"

#include <string>

namespace folioray {

bool isAppPage(std::string_view uri, std::string_view origin) {
    return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

NavigationDecision decideNavigation(const NavigationRequest& request, std::string_view appOrigin) {
    if (request.kind == NavigationRequest::Kind::navigation && !request.appShown && isAppPage(request.uri, appOrigin))
        return NavigationDecision::allow;
    const bool external =
        request.uri.starts_with("https://") || request.uri.starts_with("http://") || request.uri.starts_with("mailto:");
    return request.byUser && external ? NavigationDecision::openExternally : NavigationDecision::refuse;
}

}  // namespace folioray
