#pragma once

#include <functional>
#include <string_view>

#include "core/command_args.hpp"
#include "core/page_json.hpp"

namespace folioray {

// Sends one message on a channel the page passed to a command. Any thread;
// messages from one thread arrive in sending order. A message no page can
// receive any more is dropped.
using ChannelSender = std::function<void(PageJson message)>;

// Turns a command's channel argument into a sender, so that layers below the
// shell can answer on the page's channels without knowing the bridge.
class ChannelOpener {
public:
    virtual ~ChannelOpener() = default;
    // Main thread, while the handler reads its arguments. Rejects the call
    // (ArgumentError) when the value at `key` is not a channel.
    virtual ChannelSender openChannel(const CommandArgs& args, std::string_view key) = 0;
};

}  // namespace folioray
