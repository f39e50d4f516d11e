/*
 * Plays scripted events into the closing state machine and compares each returned step, then the
 * final state, with a table. The rows cover plain closing, repeated requests, failed saves and a
 * page that answers too late.
 */
#include "shell/close_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folioray {
namespace {

using Step = CloseProtocol::Step;

TEST(CloseProtocol, ClosesOnceWhenEverythingIsWrittenAndAsksTheUserOtherwise) {
    enum Event { request, saved, notSaved, timeout, closeAnyway, stay };
    // Each event has one expected step at the same index. Staying returns nothing, just as an
    // ignored call does, so the row that requests again after staying is the one that proves the
    // state went back to open: it expects askPage.
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<Step> steps;
        bool closed;
    } cases[] = {
        {"page writes everything", {request, saved}, {Step::askPage, Step::close}, true},
        {"second click while the page writes", {request, request, saved}, {Step::askPage, Step::nothing, Step::close}, true},
        {"signal after closing", {request, saved, request, timeout}, {Step::askPage, Step::close, Step::nothing, Step::nothing}, true},
        {"a save fails, the user closes anyway", {request, notSaved, closeAnyway}, {Step::askPage, Step::askUser, Step::close}, true},
        {"a save fails, the user stays", {request, notSaved, stay}, {Step::askPage, Step::askUser, Step::nothing}, false},
        {"stays, then closes again once saved",
         {request, notSaved, stay, request, saved},
         {Step::askPage, Step::askUser, Step::nothing, Step::askPage, Step::close},
         true},
        {"clicks while the question is up change nothing",
         {request, notSaved, request, closeAnyway},
         {Step::askPage, Step::askUser, Step::nothing, Step::close},
         true},
        {"page too slow: asked, and its late answer changes nothing",
         {request, timeout, saved, stay},
         {Step::askPage, Step::askUser, Step::nothing, Step::nothing},
         false},
    };
    for (const auto& c : cases) {
        // A fresh object for each row, since a closed one ignores every later event.
        CloseProtocol close;
        std::vector<Step> steps;
        for (Event e : c.events) {
            switch (e) {
                case request: steps.push_back(close.requested()); break;
                case saved: steps.push_back(close.pageFlushed(true)); break;
                case notSaved: steps.push_back(close.pageFlushed(false)); break;
                case timeout: steps.push_back(close.timedOut()); break;
                case closeAnyway: steps.push_back(close.userAnswered(true)); break;
                case stay: steps.push_back(close.userAnswered(false)); break;
            }
        }
        // In the slow-page row the timeout has already moved the state to askingUser, so the late
        // "saved" yields nothing and the window stays open.
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(close.closed(), c.closed) << c.name;
    }
}

}  // namespace
}  // namespace folioray
