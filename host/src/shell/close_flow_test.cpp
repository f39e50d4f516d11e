/*
 * Plays sequences of close events against a fake window that records each call made on it. The
 * first test compares the whole call list, which shows when the window closes and that it closes
 * once. The second looks only at the page's timer and when it stops running.
 */
#include "shell/close_flow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "shell/testing/fake_window_backend.hpp"

namespace folioray {
namespace {

const std::string kAskPage = "page: " + std::string(CloseProtocol::kFlushScript);
// Written out rather than built from kPageTimeLimit, so a change to that limit fails these tests
// until this text is changed too.
const std::string kTimer = "timer 5000ms";

// The events of a case happen in the order listed, and one that adds no call was ignored. After
// "stay" a new request starts over, so the timer and the page question appear twice in that case.
TEST(CloseFlow, TheWindowClosesOnceWhenThePageHasWrittenEverythingAndOnlyAfterTheUserSaysSoOtherwise) {
    enum Event { request, saved, notSaved, timeout, closeAnyway, stay };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<std::string> calls;
        bool closed;
    } cases[] = {
        {"page writes everything", {request, saved}, {kTimer, kAskPage, "close window"}, true},
        {"second click while the page writes", {request, request, saved}, {kTimer, kAskPage, "close window"}, true},
        {"a save fails, the user closes anyway",
         {request, notSaved, closeAnyway},
         {kTimer, kAskPage, "ask user", "close window"},
         true},
        {"a save fails, the user stays", {request, notSaved, stay}, {kTimer, kAskPage, "ask user"}, false},
        {"stays, then closes again once saved",
         {request, notSaved, stay, request, saved},
         {kTimer, kAskPage, "ask user", kTimer, kAskPage, "close window"},
         true},
        {"clicks and signals while the question is up",
         {request, notSaved, request, request, closeAnyway},
         {kTimer, kAskPage, "ask user", "close window"},
         true},
        {"page too slow: asked, and its late answer changes nothing",
         {request, timeout, saved, stay},
         {kTimer, kAskPage, "ask user"},
         false},
        {"page too slow, the user closes, then the page answers",
         {request, timeout, closeAnyway, saved},
         {kTimer, kAskPage, "ask user", "close window"},
         true},
        {"a request after closing", {request, saved, request}, {kTimer, kAskPage, "close window"}, true},
    };
    for (const auto& c : cases) {
        FakeWindowBackend window;
        CloseFlow close(window);
        for (Event e : c.events) {
            switch (e) {
                case request: close.request(); break;
                case saved: window.answerPage(true); break;
                case notSaved: window.answerPage(false); break;
                // Firing the timer stands for the page missing its limit, so no test has to wait
                // five seconds.
                case timeout: window.fireTimers(); break;
                case closeAnyway: window.answerUser(true); break;
                case stay: window.answerUser(false); break;
            }
        }
        // Comparing complete lists also catches a second "close window" or a repeated question,
        // not just a missing call.
        EXPECT_EQ(window.calls, c.calls) << c.name;
        EXPECT_EQ(close.closed(), c.closed) << c.name;
    }
}

TEST(CloseFlow, ThePagesTimeLimitStopsOnceThePageOrTheClockHasSpoken) {
    struct Case {
        const char* name;
        std::function<void(FakeWindowBackend&)> settle;
    } cases[] = {
        {"everything written", [](FakeWindowBackend& w) { w.answerPage(true); }},
        {"something not written", [](FakeWindowBackend& w) { w.answerPage(false); }},
        {"no answer in time", [](FakeWindowBackend& w) { w.fireTimers(); }},
    };
    for (const auto& c : cases) {
        FakeWindowBackend window;
        CloseFlow close(window);
        close.request();
        ASSERT_TRUE(window.timerRunning()) << c.name;
        EXPECT_TRUE(close.closing()) << c.name;
        c.settle(window);
        // A page answer resets the timer in CloseFlow, but the time-out path leaves the object in
        // place, so there the fake itself has to count a fired timer as stopped.
        EXPECT_FALSE(window.timerRunning()) << c.name;
    }
}

}  // namespace
}  // namespace folioray
