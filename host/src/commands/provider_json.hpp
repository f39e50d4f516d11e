#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace folioray {

// Reading what the provider sends, which may be anything: a value is looked
// up by its JSON pointer and taken only when it has the expected type.

// The value at `where`, or null when any step of the way is missing.
inline const nlohmann::json* jsonAt(const nlohmann::json& document, const nlohmann::json::json_pointer& where) {
    return document.contains(where) ? &document.at(where) : nullptr;
}

// The string at `where`, or null when it is missing or not a string.
inline const std::string* stringAt(const nlohmann::json& document, const nlohmann::json::json_pointer& where) {
    const nlohmann::json* value = jsonAt(document, where);
    return value ? value->get_ptr<const std::string*>() : nullptr;
}

// A token count at `where`: a non-negative integer, saturated to 32 bits
// (counts past that cannot happen in practice; saturate rather than wrap).
inline std::optional<std::uint32_t> countAt(const nlohmann::json& document, const nlohmann::json::json_pointer& where) {
    const nlohmann::json* value = jsonAt(document, where);
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (!value->is_number_unsigned() && value->get<std::int64_t>() < 0) return std::nullopt;
    const auto n = value->get<std::uint64_t>();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace folioray
