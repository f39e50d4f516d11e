#pragma once

#include <memory>
#include <string>

#include "commands/token_count.hpp"
#include "core/channel_opener.hpp"
#include "core/command_registry.hpp"
#include "core/event_sink.hpp"
#include "core/executor.hpp"

namespace folioray {

struct OwnCommandsConfig {
    explicit OwnCommandsConfig(std::string apiUrl, TokenCountLimits countLimits = {}, ShortCallLimits listLimits = {})
        : apiUrl(std::move(apiUrl)), countLimits(countLimits), listLimits(listLimits) {}

    std::string apiUrl;  // full URL of the provider's Messages endpoint
    TokenCountLimits countLimits;
    ShortCallLimits listLimits;  // of list_models, over all its pages
};

// Owns what the program's own commands need while the app runs: the
// credential store and their background work on the host's executor (every
// keyring call, prompt execution, token count and model list runs there, never on the
// main thread). Destroying it ends running prompt executions and counts
// without waiting for the provider, finishes the keyring calls already asked
// for, and touches neither the registry, the sink nor a channel afterwards.
class OwnCommands {
public:
    virtual ~OwnCommands() = default;
};

// Registers run_prompt, cancel_prompt, count_tokens, list_models,
// has_api_key, save_api_key, delete_api_key, save_proxy_password,
// delete_proxy_password and the network commands (registerNetworkCommands). A run reports on the channel passed as
// its `onEvent` argument, or else as named events. `events`, `channels` and
// `executor` must outlive the returned object.
std::unique_ptr<OwnCommands> registerOwnCommands(CommandRegistry& registry, EventSink& events,
                                                 ChannelOpener& channels, Executor& executor,
                                                 const OwnCommandsConfig& config);

}  // namespace folioray
