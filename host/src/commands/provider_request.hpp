#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "commands/credential_store.hpp"
#include "core/http_client.hpp"
#include "core/secret_string.hpp"

namespace folioray {

// What every request to the provider shares, a run as much as a token
// count: the key, the headers and the Italian texts of a failed transfer.
// The helpers throw RequestFailure, which the command turns into its
// Italian answer.

inline constexpr std::string_view kSupportedProvider = "anthropic";
inline constexpr std::string_view kAnthropicVersion = "2023-06-01";
inline constexpr std::string_view kAnthropicVersionHeader = "anthropic-version";

// An error body is only read for its message or its first characters.
inline constexpr std::size_t kErrorBodyLimit = 1 << 20;

class RequestFailure {
public:
    explicit RequestFailure(std::string message) : message(std::move(message)) {}
    std::string message;
};

// Refuses a provider we do not speak to, before anything is read or sent.
void requireSupportedProvider(const std::string& provider);

// The key stored for the provider; a missing one is a failure.
SecretString readApiKey(CredentialStore& store, std::stop_token stop);

// x-api-key, anthropic-version and content-type. A key that cannot be a
// header value is refused rather than sent.
std::vector<SecretString> providerHeaders(const SecretString& key);

// The Italian message for a transfer that did not complete.
std::string transferFailureMessage(const HttpOutcome& outcome);

// Sends `request` through the shared client and returns the answer's body;
// a failed transfer or a status outside 200–299 is a RequestFailure with the
// texts a run gets. A stop request returns at once with an empty body.
std::string shortCall(const HttpRequest& request, const std::stop_token& stop);

}  // namespace folioray
