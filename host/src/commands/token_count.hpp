#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "commands/credential_store.hpp"
#include "commands/short_call_limits.hpp"
#include "commands/request_body.hpp"
#include "core/result.hpp"

namespace folioray {

using TokenCountLimits = ShortCallLimits;

// Where the count of a run sent to `apiUrl` is asked: its count_tokens
// endpoint.
std::string countTokensUrl(std::string_view apiUrl);

// The `input_tokens` of the provider's answer; nothing when the answer is
// not an object holding a count.
std::optional<std::uint64_t> inputTokensFromAnswer(std::string_view body);

// Asks the provider how many input tokens the run of `input` would cost:
// the run's request less what only shapes the answer, with the run's
// headers and proxy. Errors are the Italian texts a run gets. A stop request
// abandons the call; what it returns then is not to be answered.
//
// Runs on a worker thread; blocks for at most `limits.total` after the key
// has been read.
Result<std::uint64_t> countPromptTokens(const PromptInput& input, const std::string& apiUrl, CredentialStore& store,
                                        const TokenCountLimits& limits, std::stop_token stop);

}  // namespace folioray
