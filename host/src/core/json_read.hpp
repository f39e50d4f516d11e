#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace folioray {

// A JSON value of the wrong shape for what reads it. what() is the Italian
// detail, e.g. "tipo non valido: intero `3`, atteso una stringa".
class JsonShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Short description of a JSON value's type and content for error texts,
// e.g. `intero 3` or `un oggetto`.
template <class J>
std::string describeJson(const J& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "booleano `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "intero `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "numero decimale `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        return "stringa " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array: return "un array";
    case nlohmann::json::value_t::object: return "un oggetto";
    default: return "un valore non gestito";
    }
}

// How the scalar types that commands read are recognised. nlohmann's own
// get<T>() converts between numbers freely (-1 becomes a huge unsigned, 2.5
// becomes 2); arguments are read strictly instead.
template <class T>
struct JsonScalar {
    static constexpr bool known = false;
};
template <>
struct JsonScalar<std::string> {
    static constexpr bool known = true;
    static constexpr std::string_view expected = "una stringa";
    static bool fits(const auto& v) { return v.is_string(); }
};
template <>
struct JsonScalar<bool> {
    static constexpr bool known = true;
    static constexpr std::string_view expected = "un booleano";
    static bool fits(const auto& v) { return v.is_boolean(); }
};
template <>
struct JsonScalar<std::uint64_t> {
    static constexpr bool known = true;
    static constexpr std::string_view expected = "un intero senza segno";
    static bool fits(const auto& v) {
        return v.is_number_unsigned() || (v.is_number_integer() && v.template get<std::int64_t>() >= 0);
    }
};
template <>
struct JsonScalar<std::uint32_t> {
    static constexpr bool known = true;
    static constexpr std::string_view expected = "un intero senza segno a 32 bit";
    static bool fits(const auto& v) {
        return JsonScalar<std::uint64_t>::fits(v) &&
               v.template get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
    }
};
template <>
struct JsonScalar<std::int64_t> {
    static constexpr bool known = true;
    static constexpr std::string_view expected = "un intero";
    static bool fits(const auto& v) {
        if (v.is_number_unsigned())
            return v.template get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return v.is_number_integer();
    }
};
template <>
struct JsonScalar<double> {
    static constexpr bool known = true;
    static constexpr std::string_view expected = "un numero";
    static bool fits(const auto& v) { return v.is_number(); }
};

template <class T>
inline constexpr bool kIsVector = false;
template <class T>
inline constexpr bool kIsVector<std::vector<T>> = true;

// `value` as T: scalars strictly, arrays item by item, any other type
// through its from_json, which reports a wrong shape by throwing
// JsonShapeError.
template <class T, class J>
T readJson(const J& value) {
    if constexpr (JsonScalar<T>::known) {
        if (!JsonScalar<T>::fits(value))
            throw JsonShapeError("tipo non valido: " + describeJson(value) + ", atteso " +
                                 std::string(JsonScalar<T>::expected));
        return value.template get<T>();
    } else if constexpr (std::is_same_v<T, J>) {
        return value;
    } else if constexpr (kIsVector<T>) {
        if (!value.is_array()) throw JsonShapeError("tipo non valido: " + describeJson(value) + ", atteso un array");
        T items;
        for (const auto& item : value) items.push_back(readJson<typename T::value_type>(item));
        return items;
    } else {
        return value.template get<T>();
    }
}

// The member `key` of `object` as T; nothing when it is absent or null. A
// wrong shape names the key.
template <class T, class J>
std::optional<T> optionalMember(const J& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    try {
        return readJson<T>(*it);
    } catch (const JsonShapeError& e) {
        throw JsonShapeError("`" + std::string(key) + "`: " + e.what());
    }
}

template <class T, class J>
T requiredMember(const J& object, std::string_view key) {
    auto value = optionalMember<T>(object, key);
    if (!value) throw JsonShapeError("manca la chiave obbligatoria `" + std::string(key) + "`");
    return std::move(*value);
}

// Throws JsonShapeError unless `value` is an object (what from_json needs).
template <class J>
void requireObject(const J& value) {
    if (!value.is_object()) throw JsonShapeError("tipo non valido: " + describeJson(value) + ", atteso un oggetto");
}

}  // namespace folioray
