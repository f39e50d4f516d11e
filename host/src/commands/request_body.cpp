#include "commands/request_body.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

using nlohmann::json;

const json* optionalMember(const json& options, std::string_view key) {
    auto it = options.find(key);
    return it == options.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void wrongValue(std::string_view key, const json& value, std::string_view expected) {
    throw std::invalid_argument("valore non valido per `" + std::string(key) + "`: " + value.dump() + ", atteso " +
                                std::string(expected));
}

// The float as its shortest decimal form, held as a double, so that 0.7F is
// written as 0.7 and not as 0.699999988079071.
double shortestDouble(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    double out = value;
    std::from_chars(text, result.ptr, out);
    return out;
}

}  // namespace

PromptOptions promptOptionsFromJson(const json& options) {
    PromptOptions out;
    if (options.is_null()) return out;
    if (!options.is_object()) throw std::invalid_argument("tipo non valido: " + options.dump() + ", atteso un oggetto");

    if (const json* v = optionalMember(options, "maxTokens")) {
        const bool fits = v->is_number_unsigned()
                              ? v->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                              : v->is_number_integer() && v->get<std::int64_t>() >= 0 &&
                                    v->get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
        if (!fits) wrongValue("maxTokens", *v, "un intero senza segno a 32 bit");
        out.maxTokens = static_cast<std::uint32_t>(v->get<std::uint64_t>());
    }
    if (const json* v = optionalMember(options, "temperature")) {
        if (!v->is_number()) wrongValue("temperature", *v, "un numero");
        const double d = v->get<double>();
        if (!std::isfinite(static_cast<float>(d))) wrongValue("temperature", *v, "un numero a 32 bit");
        out.temperature = static_cast<float>(d);
    }
    if (const json* v = optionalMember(options, "system")) {
        if (!v->is_string()) wrongValue("system", *v, "una stringa");
        out.system = v->get<std::string>();
    }
    return out;
}

std::string buildRequestBody(std::string_view model, std::string_view prompt, const PromptOptions& options) {
    json body = {
        {"max_tokens", options.maxTokens.value_or(kDefaultMaxTokens)},
        {"messages", json::array({{{"content", prompt}, {"role", "user"}}})},
        {"model", model},
        {"stream", true},
        {"temperature", shortestDouble(options.temperature.value_or(kDefaultTemperature))},
    };
    if (options.system && !isBlank(*options.system)) body["system"] = *options.system;
    return body.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

}  // namespace folioray
