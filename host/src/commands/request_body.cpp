#include "commands/request_body.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

using nlohmann::json;

// The float as its shortest decimal form, held as a double, so that 0.7F is
// written as 0.7 and not as 0.699999988079071.
double shortestDouble(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    double out = value;
    std::from_chars(text, result.ptr, out);
    return out;
}

// What the provider reads the prompt from, in a run and in a count alike.
json promptPart(std::string_view model, std::string_view prompt, const PromptOptions& options) {
    json body = {
        {"messages", json::array({{{"content", prompt}, {"role", "user"}}})},
        {"model", model},
    };
    if (options.system && !isBlank(*options.system)) body["system"] = *options.system;
    return body;
}

std::string compact(const json& body) { return body.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace); }

}  // namespace

std::optional<float> temperatureFrom(std::optional<double> value) {
    if (!value) return std::nullopt;
    if (!std::isfinite(*value) || std::fabs(*value) > std::numeric_limits<float>::max())
        throw JsonShapeError("`temperature`: valore non valido: " + std::to_string(*value) + ", atteso un numero a 32 bit");
    return static_cast<float>(*value);
}

std::string buildRequestBody(std::string_view model, std::string_view prompt, const PromptOptions& options) {
    json body = promptPart(model, prompt, options);
    body["max_tokens"] = options.maxTokens.value_or(kDefaultMaxTokens);
    body["stream"] = true;
    body["temperature"] = shortestDouble(options.temperature.value_or(kDefaultTemperature));
    return compact(body);
}

std::string buildCountTokensBody(std::string_view model, std::string_view prompt, const PromptOptions& options) {
    return compact(promptPart(model, prompt, options));
}

}  // namespace folioray
