/*
 * Drives the navigation flow against a fake window that only records what it is asked. One test
 * sends a sequence of requests through a single window, the other ends the web process at
 * different stages of closing. Both compare the answers as well as the recorded calls, so a
 * refusal that quietly opened a browser would fail.
 */
#include "shell/navigation_flow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/testing/fake_window_backend.hpp"

namespace folioray {
namespace {

using Kind = NavigationRequest::Kind;

constexpr const char* kOrigin = "folioray://localhost";
constexpr const char* kStart = "folioray://localhost/index.html";

// The flow keeps references to the backend and the close flow, so both are declared first and
// outlive it.
struct Window {
    FakeWindowBackend backend;
    CloseFlow close{backend};
    NavigationFlow navigation{backend, close, kOrigin, kStart};
};

TEST(NavigationFlow, OnlyTheHostsOwnLoadOfTheAppGetsInAndClickedWebLinksOpenInTheBrowser) {
    struct Step {
        Kind kind;
        const char* uri;
        bool byUser;
        bool allowed;
        std::vector<std::string> calls;  // what the window was asked on top
    } steps[] = {
        {Kind::navigation, kStart, false, true, {}},
        {Kind::navigation, kStart, false, false, {}},  // location.reload()
        {Kind::navigation, "folioray://localhost/b.md", true, false, {}},
        {Kind::navigation, "https://example.org/", true, false, {"browser https://example.org/"}},
        {Kind::navigation, "https://example.org/", false, false, {}},  // a script, not the user
        {Kind::newWindow, "mailto:a@example.org", true, false, {"browser mailto:a@example.org"}},
        {Kind::navigation, "file:///etc/passwd", true, false, {}},
    };
    // One window serves all steps, so their order matters: the first lets the app page in, and the
    // same address is refused in the second.
    Window w;
    w.navigation.loadApp();
    EXPECT_EQ(w.backend.calls, std::vector<std::string>{"load " + std::string(kStart)});
    for (const auto& s : steps) {
        w.backend.calls.clear();
        EXPECT_EQ(w.navigation.allows(s.kind, s.uri, s.byUser), s.allowed) << s.uri;
        EXPECT_EQ(w.backend.calls, s.calls) << s.uri;
    }
}

TEST(NavigationFlow, AnEndedWebProcessLoadsTheAppAgainUnlessTheWindowIsClosing) {
    enum Stage { open, pageWriting, userAsked, closed };
    struct Case {
        const char* name;
        Stage stage;
        bool reloads;
    } cases[] = {
        {"open window", open, true},
        {"the page writes before closing", pageWriting, false},
        {"the unsaved question is up", userAsked, true},
        {"closed", closed, false},
    };
    for (const auto& c : cases) {
        Window w;
        w.navigation.loadApp();
        ASSERT_TRUE(w.navigation.allows(Kind::navigation, kStart, false));
        if (c.stage != open) w.close.request();
        // The page's false leaves the question to the user, and while that is pending a reload is
        // still expected.
        if (c.stage == userAsked) w.backend.answerPage(false);
        if (c.stage == closed) w.backend.answerPage(true);
        // Drops the load from the setup and the closing calls, leaving only what the ended process
        // causes.
        w.backend.calls.clear();

        EXPECT_EQ(w.navigation.pageProcessEnded(), c.reloads) << c.name;
        const std::vector<std::string> reload{"load " + std::string(kStart)};
        EXPECT_EQ(w.backend.calls, c.reloads ? reload : std::vector<std::string>{}) << c.name;
        // The host's own reload is let in; without one the main frame stays shut.
        EXPECT_EQ(w.navigation.allows(Kind::navigation, kStart, false), c.reloads) << c.name;
    }
}

}  // namespace
}  // namespace folioray
