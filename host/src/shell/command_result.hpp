#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace folioray {

using Json = nlohmann::json;

// What a command answers: a JSON value (object keys keep their insertion
// order on the way to the page), raw bytes (sent to the page as a
// Uint8Array), or an error text that the page receives as a plain string.
class CommandResult {
public:
    static CommandResult ok(nlohmann::ordered_json value = nullptr) {
        return CommandResult(std::move(value), {}, std::nullopt);
    }
    static CommandResult bytes(std::vector<std::uint8_t> data) {
        CommandResult r(nullptr, {}, std::nullopt);
        r.bytes_ = std::move(data);
        return r;
    }
    static CommandResult error(std::string message) { return CommandResult(nullptr, {}, std::move(message)); }

    bool isOk() const { return !error_.has_value(); }
    const nlohmann::ordered_json& value() const { return value_; }
    const std::optional<std::vector<std::uint8_t>>& byteValue() const { return bytes_; }
    const std::string& errorMessage() const { return *error_; }

private:
    CommandResult(nlohmann::ordered_json value, std::optional<std::vector<std::uint8_t>> bytes,
                  std::optional<std::string> error)
        : value_(std::move(value)), bytes_(std::move(bytes)), error_(std::move(error)) {}

    nlohmann::ordered_json value_;
    std::optional<std::vector<std::uint8_t>> bytes_;
    std::optional<std::string> error_;
};

}  // namespace folioray
