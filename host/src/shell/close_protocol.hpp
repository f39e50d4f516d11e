#pragma once

#include <chrono>
#include <string_view>

namespace folioray {

// How the window closes: first the page is asked to write what it has not
// saved yet. When it has written everything, the window goes, once. When it
// could not (a failed save, a note changed elsewhere) or did not answer in
// time, the user is asked whether to close anyway or stay: unsaved text is
// never dropped without that answer. Closing again while either runs (a
// second click, a signal) changes nothing.
class CloseProtocol {
public:
    enum class Step {
        nothing,
        // Run kFlushScript in the page and start a kPageTimeLimit timer.
        askPage,
        // Show the native question: close without saving, or stay.
        askUser,
        // Stop delivering to the page, destroy the window, end the loop.
        close,
    };

    static constexpr std::chrono::milliseconds kPageTimeLimit{5000};
    // Resolves to true once the page's own close handlers (pending saves)
    // have written everything, false when something could not be written.
    static constexpr std::string_view kFlushScript =
        "const b = window.__FOLIORAY_BRIDGE__; if (!b || !b.beforeClose) return true; return (await b.beforeClose()) !== false;";

    // The user, the page or a signal asked to close.
    Step requested();
    // The page's flush settled: everything written, or not (a failed flush counts as not).
    Step pageFlushed(bool allSaved);
    // kPageTimeLimit passed without an answer.
    Step timedOut();
    // The user's answer to askUser.
    Step userAnswered(bool closeAnyway);

    bool closing() const { return state_ == State::flushing || state_ == State::closed; }
    bool closed() const { return state_ == State::closed; }

private:
    enum class State { open, flushing, askingUser, closed };

    State state_ = State::open;
};

}  // namespace folioray
