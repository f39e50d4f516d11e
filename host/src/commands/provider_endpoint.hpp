#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json_read.hpp"

namespace folioray {

// The provider id whose calls always go to the configured endpoint, whatever
// the page says.
inline constexpr std::string_view kAnthropicProvider = "anthropic";

enum class ProviderProtocol { anthropic, openAiCompatible };

// Where the page says a provider other than Anthropic is reached.
struct ProviderEndpoint {
    ProviderProtocol protocol = ProviderProtocol::anthropic;
    std::string baseUrl;  // without trailing slashes, e.g. "http://localhost:11434/v1"
    bool keyRequired = true;
};

// Reads {protocol: "anthropic"|"openai-compatible", baseUrl, keyRequired};
// JsonShapeError names the member at fault.
void readProviderEndpoint(const nlohmann::json& value, ProviderEndpoint& out);
void readProviderEndpoint(const nlohmann::ordered_json& value, ProviderEndpoint& out);

template <class J>
void from_json(const J& value, ProviderEndpoint& out) {
    readProviderEndpoint(value, out);
}

// `url` without its trailing slashes when it is an http(s) address without
// credentials, query or fragment; nothing otherwise.
std::optional<std::string> providerBaseUrl(std::string_view url);

// The Messages endpoint, or the base of the Chat Completions paths.
std::string messagesUrl(const ProviderEndpoint& endpoint);
std::string chatCompletionsUrl(std::string_view baseUrl);
std::string openAiModelsUrl(std::string_view baseUrl);

}  // namespace folioray
