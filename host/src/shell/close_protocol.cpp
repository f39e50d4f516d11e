/*
 * Moves the window's closing from state to state and returns the step the caller must carry out. A
 * call that does not fit the current state changes nothing, and closed has no way out.
 */
#include "shell/close_protocol.hpp"

namespace folioray {

CloseProtocol::Step CloseProtocol::requested() {
    if (state_ != State::open) return Step::nothing;
    state_ = State::flushing;
    return Step::askPage;
}

CloseProtocol::Step CloseProtocol::pageFlushed(bool allSaved) {
    if (state_ != State::flushing) return Step::nothing;
    state_ = allSaved ? State::closed : State::askingUser;
    return allSaved ? Step::close : Step::askUser;
}

CloseProtocol::Step CloseProtocol::timedOut() {
    if (state_ != State::flushing) return Step::nothing;
    state_ = State::askingUser;
    return Step::askUser;
}

// Staying returns to open, so a later request asks the page afresh.
CloseProtocol::Step CloseProtocol::userAnswered(bool closeAnyway) {
    if (state_ != State::askingUser) return Step::nothing;
    state_ = closeAnyway ? State::closed : State::open;
    return closeAnyway ? Step::close : Step::nothing;
}

}  // namespace folioray
