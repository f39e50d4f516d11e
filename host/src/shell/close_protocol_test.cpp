#include "shell/close_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folioray {
namespace {

using Step = CloseProtocol::Step;

TEST(CloseProtocol, AsksThePageOnceAndClosesOnceWhateverComesFirst) {
    enum Event { request, flushed, timeout };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<Step> steps;
    } cases[] = {
        {"page answers", {request, flushed}, {Step::askPage, Step::close}},
        {"page is too slow", {request, timeout, flushed}, {Step::askPage, Step::close, Step::nothing}},
        {"second click while the page writes", {request, request, flushed}, {Step::askPage, Step::nothing, Step::close}},
        {"signal after closing", {request, flushed, request, timeout}, {Step::askPage, Step::close, Step::nothing, Step::nothing}},
    };
    for (const auto& c : cases) {
        CloseProtocol close;
        std::vector<Step> steps;
        for (Event e : c.events)
            steps.push_back(e == request ? close.requested() : e == flushed ? close.pageFlushed() : close.timedOut());
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_TRUE(close.closed()) << c.name;
    }
}

}  // namespace
}  // namespace folioray
