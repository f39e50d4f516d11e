#pragma once

#include <stop_token>
#include <string>

#include "commands/credential_store.hpp"
#include "commands/request_body.hpp"
#include "core/event_sink.hpp"
#include "core/result.hpp"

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

inline constexpr std::string_view kAnthropicVersionHeader = "anthropic-version";

// Runs one prompt against the provider's Messages endpoint at `apiUrl` and
// streams the answer as events: deltas, then exactly one done or error event.
// Returns the call's result: success after done, the error event's text
// after error. Once `stop` is requested the run is abandoned: it sends no
// terminal event, and what it returns is not to be answered.
//
// Runs on a worker thread; blocks for the whole stream.
Result<void> runPromptExecution(const PromptRequest& request, const std::string& apiUrl, CredentialStore& store,
                                EventSink& events, std::stop_token stop);

}  // namespace folioray
