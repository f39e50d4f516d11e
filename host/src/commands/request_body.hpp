#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_read.hpp"

namespace folioray {

// The run's optional parameters as the page sends them.
struct PromptOptions {
    std::optional<std::uint32_t> maxTokens;
    std::optional<float> temperature;
    std::optional<std::string> system;
};

inline constexpr std::uint32_t kDefaultMaxTokens = 4096;
inline constexpr float kDefaultTemperature = 1.0F;

// The temperature as the 32-bit number the provider takes; JsonShapeError
// when it does not fit.
std::optional<float> temperatureFrom(std::optional<double> value);

// Reads `maxTokens`, `temperature` and `system` from the options object; other
// keys are ignored and null counts as absent. A value of the wrong type or
// range throws JsonShapeError naming the key.
template <class J>
void from_json(const J& options, PromptOptions& out) {
    requireObject(options);
    out.maxTokens = optionalMember<std::uint32_t>(options, "maxTokens");
    out.temperature = temperatureFrom(optionalMember<double>(options, "temperature"));
    out.system = optionalMember<std::string>(options, "system");
}

// What the page asks to send, the same for a run and for its token count.
struct PromptInput {
    std::string provider;
    std::string model;
    std::string prompt;
    PromptOptions options;
};

// The Messages API request: compact JSON with its keys in sorted order.
std::string buildRequestBody(std::string_view model, std::string_view prompt, const PromptOptions& options);

// The token-count request for the same run: the run's body less what only
// shapes the answer (max_tokens, stream, temperature).
std::string buildCountTokensBody(std::string_view model, std::string_view prompt, const PromptOptions& options);

}  // namespace folioray
