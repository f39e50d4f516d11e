#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge.hpp"
#include "shell/window_backend.hpp"

namespace folioray {

// The page's way into the bridge: only the app's own page (the main frame on
// `appOrigin`) may use it, and only with JSON text; anything else is answered
// with a refusal and reaches no command.
class MessageGate {
public:
    MessageGate(WindowBackend& backend, Bridge& bridge, std::string appOrigin)
        : backend_(backend), bridge_(bridge), appOrigin_(std::move(appOrigin)) {}

    // `message` is empty when the page sent something other than a string.
    // `reply` gets the answer's envelope as JSON text, exactly once, unless
    // the page has gone by then.
    void receive(std::optional<std::string_view> message, std::function<void(const std::string& envelope)> reply);

    // A message or answer this large (a note's text, a vault's tree) leaves
    // the allocator holding megabytes the process no longer uses.
    static constexpr std::size_t kLargeMessage = 256 * 1024;

private:
    WindowBackend& backend_;
    Bridge& bridge_;
    const std::string appOrigin_;
};

}  // namespace folioray
