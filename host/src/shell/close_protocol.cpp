#include "shell/close_protocol.hpp"

namespace folioray {

CloseProtocol::Step CloseProtocol::requested() {
    if (state_ != State::open) return Step::nothing;
    state_ = State::flushing;
    return Step::askPage;
}

CloseProtocol::Step CloseProtocol::finish() {
    if (state_ == State::closed) return Step::nothing;
    state_ = State::closed;
    return Step::close;
}

}  // namespace folioray
