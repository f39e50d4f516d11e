#pragma once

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

}  // namespace folioray
