/*
 * Turns the JSON arguments of a command into typed C++ values and throws ArgumentError, with an
 * Italian text, when one is missing or of the wrong type. The constructor settles that the
 * arguments are an object, and the lookups afterwards build on that. The strict getters go through
 * require, which goes through find; the optional ones ask find first and then hand over to the
 * strict getter. A failure about a key ends in fail, which adds the key and the command name to
 * the detail.
 */
#include "shell/command_args.hpp"

#include <limits>

namespace folioray {

namespace {

std::string backticked(std::string_view s) { return "`" + std::string(s) + "`"; }

}  // namespace

std::string describeJson(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "booleano `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "intero `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "numero decimale `" + value.dump() + "`";
    // No backticks here, because dump() already quotes and escapes the text: the value yes comes
    // out as stringa "yes".
    case nlohmann::json::value_t::string: return "stringa " + value.dump();
    case nlohmann::json::value_t::array: return "un array";
    case nlohmann::json::value_t::object: return "un oggetto";
    default: return "un valore non gestito";
    }
}

CommandArgs::CommandArgs(std::string command, nlohmann::json args) : command_(std::move(command)), args_(std::move(args)) {
    // A command without arguments may pass null. It becomes an empty object, so that later lookups
    // simply find no key.
    if (args_.is_null()) args_ = nlohmann::json::object();
    if (!args_.is_object())
        throw ArgumentError("argomenti non validi per il comando " + backticked(command_) + ": atteso un oggetto, ricevuto " + describeJson(args_));
}

void CommandArgs::fail(std::string_view key, std::string_view detail) const {
    throw ArgumentError("argomento " + backticked(key) + " non valido per il comando " + backticked(command_) + ": " + std::string(detail));
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
    auto it = args_.find(key);
    // An explicit null counts as absent, so a required key set to null is reported as missing, not
    // as wrongly typed.
    if (it == args_.end() || it->is_null()) return nullptr;
    // The pointer leads into args_, so it is good only while this object lives.
    return &*it;
}

const nlohmann::json& CommandArgs::require(std::string_view key) const {
    const auto* v = find(key);
    if (!v) fail(key, "manca la chiave obbligatoria " + backticked(key));
    return *v;
}

std::string CommandArgs::string(std::string_view key) const {
    const auto& v = require(key);
    if (!v.is_string()) fail(key, "tipo non valido: " + describeJson(v) + ", atteso una stringa");
    return v.get<std::string>();
}

std::optional<std::string> CommandArgs::optionalString(std::string_view key) const {
    // Only absence gives nullopt. A key that is present with the wrong type still throws, from the
    // strict getter.
    if (!find(key)) return std::nullopt;
    return string(key);
}

bool CommandArgs::boolean(std::string_view key) const {
    const auto& v = require(key);
    if (!v.is_boolean()) fail(key, "tipo non valido: " + describeJson(v) + ", atteso un booleano");
    return v.get<bool>();
}

std::optional<bool> CommandArgs::optionalBoolean(std::string_view key) const {
    if (!find(key)) return std::nullopt;
    return boolean(key);
}

std::uint64_t CommandArgs::unsignedInteger(std::string_view key) const {
    const auto& v = require(key);
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // The JSON library keeps signed and unsigned integers apart: parsed text such as 7 is
    // unsigned, while a C++ int 7 is stored as signed. Both forms pass, and -2 falls through to
    // the error, as does 7.0, which is a float.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    fail(key, "tipo non valido: " + describeJson(v) + ", atteso un intero senza segno");
}

std::int64_t CommandArgs::integer(std::string_view key) const {
    const auto& v = require(key);
    // is_number_integer() is also true for unsigned values, so these are excluded here and go
    // through the range check below. There 9223372036854775807 still fits, while
    // 9223372036854775808 is rejected instead of wrapping to a negative number.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    fail(key, "tipo non valido: " + describeJson(v) + ", atteso un intero");
}

nlohmann::json CommandArgs::optionalObject(std::string_view key) const {
    if (!find(key)) return nlohmann::json::object();
    return object(key);
}

nlohmann::json CommandArgs::object(std::string_view key) const {
    const auto& v = require(key);
    if (!v.is_object()) fail(key, "tipo non valido: " + describeJson(v) + ", atteso un oggetto");
    return v;
}

nlohmann::json CommandArgs::value(std::string_view key) const {
    const auto* v = find(key);
    return v ? *v : nlohmann::json(nullptr);
}

}  // namespace folioray
