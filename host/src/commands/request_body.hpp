#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/provider_endpoint.hpp"
#include "core/json_read.hpp"

namespace folioray {

// How the model thinks before it answers: it decides itself how much
// (`adaptive`, steered by an effort), or within a token budget.
struct ThinkingOption {
    enum class Kind { adaptive, budget };
    Kind kind = Kind::adaptive;
    std::optional<std::string> effort;  // adaptive: "low", "medium" or "high"
    std::uint32_t budgetTokens = 0;     // budget
};

// Reads {"type":"adaptive","effort":…} or {"type":"budget","budgetTokens":N};
// JsonShapeError names the member at fault.
void readThinking(const nlohmann::json& value, ThinkingOption& out);
void readThinking(const nlohmann::ordered_json& value, ThinkingOption& out);

template <class J>
void from_json(const J& value, ThinkingOption& out) {
    readThinking(value, out);
}

// The run's optional parameters as the page sends them.
struct PromptOptions {
    std::optional<std::uint32_t> maxTokens;
    std::optional<float> temperature;
    std::optional<std::string> system;
    std::optional<ThinkingOption> thinking;
    bool cacheSystem = false;  // the system prompt is marked as a cache breakpoint
};

inline constexpr std::uint32_t kDefaultMaxTokens = 4096;
inline constexpr float kDefaultTemperature = 1.0F;

// The temperature as the 32-bit number the provider takes; JsonShapeError
// when it does not fit.
std::optional<float> temperatureFrom(std::optional<double> value);

// Reads `maxTokens`, `temperature`, `system`, `thinking` and `cacheSystem`
// from the options object; other keys are ignored and null counts as absent.
// A value of the wrong type or range throws JsonShapeError naming the key.
template <class J>
void from_json(const J& options, PromptOptions& out) {
    requireObject(options);
    out.maxTokens = optionalMember<std::uint32_t>(options, "maxTokens");
    out.temperature = temperatureFrom(optionalMember<double>(options, "temperature"));
    out.system = optionalMember<std::string>(options, "system");
    out.thinking = optionalMember<ThinkingOption>(options, "thinking");
    out.cacheSystem = optionalMember<bool>(options, "cacheSystem").value_or(false);
}

// One part of a turn's text; a cached part ends a prefix the provider keeps.
struct ContentPart {
    std::string text;
    bool cache = false;
};

// One turn of a conversation. Its content is a plain string or a list of
// parts, sent as the provider's string or text blocks.
struct ConversationTurn {
    std::string role;  // "user" or "assistant"
    std::variant<std::string, std::vector<ContentPart>> content;
};

// The turns the page sends instead of a single prompt: at least one, the
// first from the user.
struct Conversation {
    std::vector<ConversationTurn> turns;
};

// Reads the page's `messages` array; JsonShapeError names the turn and the
// member at fault, e.g. "`messages[1].role`: …".
void readConversation(const nlohmann::json& value, Conversation& out);
void readConversation(const nlohmann::ordered_json& value, Conversation& out);

template <class J>
void from_json(const J& value, Conversation& out) {
    readConversation(value, out);
}

// What the page asks to send, the same for a run and for its token count.
// With `messages` the conversation is sent and `prompt` is not read.
struct PromptInput {
    std::string provider;
    std::string model;
    std::string prompt;
    PromptOptions options;
    std::optional<Conversation> messages;
    std::optional<ProviderEndpoint> endpoint;  // for a provider other than Anthropic
};

// The Messages API request: compact JSON with its keys in sorted order.
std::string buildRequestBody(std::string_view model, std::string_view prompt, const PromptOptions& options);
std::string buildRequestBody(std::string_view model, const Conversation& messages, const PromptOptions& options);
std::string buildRequestBody(const PromptInput& input);

// The Chat Completions request for the same run: the system prompt first,
// each turn's parts joined into its text, usage asked for at the end of
// the stream. Thinking and cache marks have no place in it.
std::string buildChatCompletionsBody(const PromptInput& input);

// The token-count request for the same run: the run's body less what only
// shapes the answer (max_tokens, stream, temperature).
std::string buildCountTokensBody(std::string_view model, std::string_view prompt, const PromptOptions& options);
std::string buildCountTokensBody(std::string_view model, const Conversation& messages, const PromptOptions& options);
std::string buildCountTokensBody(const PromptInput& input);

}  // namespace folioray
