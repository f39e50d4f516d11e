#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace folioray {

// The run's optional parameters as the page sends them.
struct PromptOptions {
    std::optional<std::uint32_t> maxTokens;
    std::optional<float> temperature;
    std::optional<std::string> system;
};

inline constexpr std::uint32_t kDefaultMaxTokens = 4096;
inline constexpr float kDefaultTemperature = 1.0F;

// Reads `maxTokens`, `temperature` and `system` from the options object; other
// keys are ignored and null counts as absent. Throws std::invalid_argument
// naming the key when a value has the wrong type or range.
PromptOptions promptOptionsFromJson(const nlohmann::json& options);

// The Messages API request: compact JSON with its keys in sorted order.
std::string buildRequestBody(std::string_view model, std::string_view prompt, const PromptOptions& options);

}  // namespace folioray
