/*
 * Checks the navigation rules against tables of requests and expected decisions, first with no app
 * page shown and then with one shown, and tests the origin match separately. The rules take plain
 * strings, so no window or web view is needed.
 */
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

using Kind = NavigationRequest::Kind;
using Decision = NavigationDecision;

// An app page is allowed whether or not the user asked for it, but only as Kind::navigation: the
// same address as a newWindow is refused. The localhostile and bare origin rows fail because no
// slash follows the origin.
TEST(NavigationPolicy, NothingReplacesTheAppAndClickedWebLinksOpenInTheBrowser) {
    constexpr std::string_view kOrigin = "folioray://localhost";
    struct Case {
        Kind kind;
        const char* uri;
        bool byUser;
        Decision decision;
    } cases[] = {
        {Kind::navigation, "folioray://localhost/index.html", false, Decision::allow},
        {Kind::navigation, "folioray://localhost/", true, Decision::allow},
        {Kind::navigation, "folioray://localhostile/index.html", true, Decision::refuse},
        {Kind::navigation, "folioray://localhost", true, Decision::refuse},
        {Kind::navigation, "https://example.org/", true, Decision::openExternally},
        {Kind::navigation, "http://example.org/", true, Decision::openExternally},
        {Kind::navigation, "mailto:a@example.org", true, Decision::openExternally},
        {Kind::navigation, "https://example.org/", false, Decision::refuse},  // a script, not the user
        {Kind::navigation, "file:///etc/passwd", true, Decision::refuse},
        {Kind::navigation, "javascript:alert(1)", true, Decision::refuse},
        {Kind::newWindow, "folioray://localhost/index.html", true, Decision::refuse},
        {Kind::newWindow, "https://example.org/", true, Decision::openExternally},
    };
    // The braces leave out appShown, so it keeps its default of false. Streaming the URI tells
    // which row failed, as the rows share one expectation.
    for (const auto& c : cases)
        EXPECT_EQ(decideNavigation({c.kind, c.uri, c.byUser}, kOrigin), c.decision) << c.uri;
}

// With appShown true the index page changes from allow to refuse. Its scheme is not one of the
// external ones, so byUser cannot rescue it either.
TEST(NavigationPolicy, OnceTheAppIsShownNoLoadOfTheMainFrameIsAllowed) {
    constexpr std::string_view kOrigin = "folioray://localhost";
    struct Case {
        const char* uri;
        bool byUser;
        Decision decision;
    } cases[] = {
        {"folioray://localhost/index.html", false, Decision::refuse},  // location.reload()
        {"folioray://localhost/", true, Decision::refuse},             // a link emptied by the address filter
        {"folioray://localhost/b.md", true, Decision::refuse},         // a relative link to a note
        {"folioray://localhost/index.html#titolo", true, Decision::refuse},
        {"https://example.org/", true, Decision::openExternally},
        {"mailto:a@example.org", true, Decision::openExternally},
        {"https://example.org/", false, Decision::refuse},
        {"about:blank", true, Decision::refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decideNavigation({Kind::navigation, c.uri, c.byUser, /*appShown=*/true}, kOrigin), c.decision)
            << c.uri;
}

TEST(NavigationPolicy, OnlyTheAppsOwnPagesCountAsTheApp) {
    EXPECT_TRUE(isAppPage("folioray://localhost/index.html", "folioray://localhost"));
    EXPECT_TRUE(isAppPage("http://localhost:5173/", "http://localhost:5173"));
    // The text does start with the origin, but the next character is 0, not a slash.
    EXPECT_FALSE(isAppPage("http://localhost:51730/", "http://localhost:5173"));
    EXPECT_FALSE(isAppPage("folioray://localhost", "folioray://localhost"));
    // An empty URI fails the size comparison, before any character is read.
    EXPECT_FALSE(isAppPage("", "folioray://localhost"));
}

}  // namespace
}  // namespace folioray
