#include "shell/command_args.hpp"

#include <limits>

namespace folioray {

namespace {

std::string quoted(std::string_view s) { return "`" + std::string(s) + "`"; }

}  // namespace

std::string describeJson(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::array: return "a sequence";
    case nlohmann::json::value_t::object: return "a map";
    default: return "an unsupported value";
    }
}

CommandArgs::CommandArgs(std::string command, nlohmann::json args) : command_(std::move(command)), args_(std::move(args)) {
    if (args_.is_null()) args_ = nlohmann::json::object();
    if (!args_.is_object())
        throw ArgumentError("invalid args for command " + quoted(command_) + ": expected a map, got " + describeJson(args_));
}

void CommandArgs::fail(std::string_view key, std::string_view detail) const {
    throw ArgumentError("invalid args " + quoted(key) + " for command " + quoted(command_) + ": " + std::string(detail));
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
    auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
}

const nlohmann::json& CommandArgs::require(std::string_view key) const {
    const auto* v = find(key);
    if (!v) fail(key, "command " + command_ + " missing required key " + std::string(key));
    return *v;
}

std::string CommandArgs::string(std::string_view key) const {
    const auto& v = require(key);
    if (!v.is_string()) fail(key, "invalid type: " + describeJson(v) + ", expected a string");
    return v.get<std::string>();
}

std::optional<std::string> CommandArgs::optionalString(std::string_view key) const {
    if (!find(key)) return std::nullopt;
    return string(key);
}

bool CommandArgs::boolean(std::string_view key) const {
    const auto& v = require(key);
    if (!v.is_boolean()) fail(key, "invalid type: " + describeJson(v) + ", expected a boolean");
    return v.get<bool>();
}

std::optional<bool> CommandArgs::optionalBoolean(std::string_view key) const {
    if (!find(key)) return std::nullopt;
    return boolean(key);
}

std::uint64_t CommandArgs::unsignedInteger(std::string_view key) const {
    const auto& v = require(key);
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    fail(key, "invalid type: " + describeJson(v) + ", expected an unsigned integer");
}

std::int64_t CommandArgs::integer(std::string_view key) const {
    const auto& v = require(key);
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    fail(key, "invalid type: " + describeJson(v) + ", expected an integer");
}

nlohmann::json CommandArgs::optionalObject(std::string_view key) const {
    if (!find(key)) return nlohmann::json::object();
    return object(key);
}

nlohmann::json CommandArgs::object(std::string_view key) const {
    const auto& v = require(key);
    if (!v.is_object()) fail(key, "invalid type: " + describeJson(v) + ", expected a map");
    return v;
}

nlohmann::json CommandArgs::value(std::string_view key) const {
    const auto* v = find(key);
    return v ? *v : nlohmann::json(nullptr);
}

}  // namespace folioray
