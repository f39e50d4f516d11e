#pragma once

#include <memory>

#include "shell/close_protocol.hpp"
#include "shell/window_backend.hpp"

namespace folioray {

// Carries out the close protocol on a window: asks the page to write what it
// has not saved, waits for it no longer than the protocol's limit, puts the
// unsaved question to the user and closes the window once.
class CloseFlow {
public:
    explicit CloseFlow(WindowBackend& backend) : backend_(backend) {}
    CloseFlow(const CloseFlow&) = delete;
    CloseFlow& operator=(const CloseFlow&) = delete;

    // The user, the page or a signal asked to close.
    void request();

    bool closing() const { return protocol_.closing(); }
    bool closed() const { return protocol_.closed(); }

private:
    void take(CloseProtocol::Step step);

    WindowBackend& backend_;
    CloseProtocol protocol_;
    std::unique_ptr<Timer> pageTimeLimit_;
};

}  // namespace folioray
