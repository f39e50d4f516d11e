#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "commands/credential_store.hpp"
#include "commands/request_body.hpp"
#include "shell/command_result.hpp"
#include "shell/event_sink.hpp"

namespace folioray {

struct PromptRequest {
    std::string executionId;
    std::string provider;
    std::string model;
    std::string prompt;
    PromptOptions options;
};

inline constexpr std::string_view kSupportedProvider = "anthropic";
inline constexpr std::string_view kAnthropicVersion = "2023-06-01";

// Runs one prompt against the provider's Messages endpoint at `apiUrl` and
// streams the answer as events: deltas, then exactly one done or error event.
// Returns the call's result (null after done, the error text after error),
// or nullopt when `stop` was requested: the run was abandoned and sent no
// terminal event.
//
// Runs on a worker thread; blocks for the whole stream.
std::optional<CommandResult> runPromptExecution(const PromptRequest& request, const std::string& apiUrl,
                                                CredentialStore& store, EventSink& events, std::stop_token stop);

}  // namespace folioray
