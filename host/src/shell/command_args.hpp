#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace folioray {

// Thrown by CommandArgs for a missing or wrong-typed argument; the dispatcher
// turns it into the call's rejection text.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Typed access to one command's JSON arguments. Every failure names the
// command and the key.
class CommandArgs {
public:
    CommandArgs(std::string command, nlohmann::json args);

    const std::string& command() const { return command_; }
    const nlohmann::json& raw() const { return args_; }

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::uint64_t unsignedInteger(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    // An object argument; absent or null gives an empty object.
    nlohmann::json optionalObject(std::string_view key) const;
    nlohmann::json object(std::string_view key) const;
    // Any JSON value, present or not (null when absent).
    nlohmann::json value(std::string_view key) const;

    // Rejects the call with a text naming this command and `key`.
    [[noreturn]] void fail(std::string_view key, std::string_view detail) const;

private:
    const nlohmann::json* find(std::string_view key) const;
    const nlohmann::json& require(std::string_view key) const;

    std::string command_;
    nlohmann::json args_;
};

// Short description of a JSON value's type and content for error texts,
// e.g. `intero 3` or `un oggetto`.
std::string describeJson(const nlohmann::json& value);

}  // namespace folioray
