#pragma once

#include <chrono>
#include <string_view>

namespace folioray {

// How the window closes: first the page is asked to write what it has not
// saved yet, then the window goes, once, when the page has answered or its
// time is up, whichever comes first. Closing again while that runs (a second
// click, a signal) changes nothing.
class CloseProtocol {
public:
    enum class Step {
        nothing,
        // Run kFlushScript in the page and start a kPageTimeLimit timer.
        askPage,
        // Stop delivering to the page, destroy the window, end the loop.
        close,
    };

    static constexpr std::chrono::milliseconds kPageTimeLimit{5000};
    // Resolves once the page's own close handlers (pending saves) are done.
    static constexpr std::string_view kFlushScript =
        "const b = window.__FOLIORAY_BRIDGE__; if (b && b.beforeClose) await b.beforeClose(); return true;";

    // The user, the page or a signal asked to close.
    Step requested();
    // The page's flush resolved (or failed).
    Step pageFlushed() { return finish(); }
    // kPageTimeLimit passed without an answer.
    Step timedOut() { return finish(); }

    bool closing() const { return state_ != State::open; }
    bool closed() const { return state_ == State::closed; }

private:
    enum class State { open, flushing, closed };
    Step finish();

    State state_ = State::open;
};

}  // namespace folioray
