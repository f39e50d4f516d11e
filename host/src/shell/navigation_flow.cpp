/*
 * Carries out the navigation policy on the window, remembering in one flag whether the app page
 * has already been let in.
 */
#include "shell/navigation_flow.hpp"

namespace folioray {

void NavigationFlow::loadApp() {
    // Must be cleared before loading, or the policy would refuse the host's own page.
    appShown_ = false;
    backend_.loadPage(startUrl_);
}

bool NavigationFlow::allows(NavigationRequest::Kind kind, std::string_view uri, bool byUser) {
    const NavigationDecision decided = decideNavigation({kind, uri, byUser, appShown_}, appOrigin_);
    if (decided == NavigationDecision::allow) {
        appShown_ = true;
        return true;
    }
    if (decided == NavigationDecision::openExternally) backend_.openExternally(std::string(uri));
    return false;
}

bool NavigationFlow::pageProcessEnded() {
    if (close_.closing()) return false;
    loadApp();
    return true;
}

}  // namespace folioray
