#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/page_json.hpp"
#include "core/result.hpp"

namespace folioray {

// Raw bytes for the page (a file's content), delivered as a byte array.
struct Bytes {
    std::vector<std::uint8_t> data;
};

// What a command answers when it succeeds: a JSON value, or raw bytes.
class CommandValue {
public:
    CommandValue() = default;  // null
    template <class V>
        requires(std::constructible_from<PageJson, V &&> && !std::same_as<std::remove_cvref_t<V>, CommandValue> &&
                 !std::same_as<std::remove_cvref_t<V>, Bytes>)
    CommandValue(V&& value) : json_(std::forward<V>(value)) {}
    CommandValue(Bytes bytes) : bytes_(std::move(bytes.data)) {}
    // Bytes with what the command says of them (a note's digest).
    CommandValue(Bytes bytes, PageJson about) : json_(std::move(about)), bytes_(std::move(bytes.data)) {}

    // With bytes: null, or what the command says of them.
    const PageJson& json() const { return json_; }
    const std::optional<std::vector<std::uint8_t>>& bytes() const { return bytes_; }

private:
    PageJson json_;
    std::optional<std::vector<std::uint8_t>> bytes_;
};

// A command's answer: its value, or the text the page's promise rejects with.
using CommandResult = Result<CommandValue>;

}  // namespace folioray
