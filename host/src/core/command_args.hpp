#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json_read.hpp"
#include "core/page_json.hpp"

namespace folioray {

// A rejected argument. Thrown while a handler reads its arguments and caught
// by CommandRegistry::dispatch, which answers the call with the text.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One command's JSON arguments. Reads are strict, and every rejection names
// the command and the key.
class CommandArgs {
public:
    // Null counts as no arguments; anything else but an object is rejected.
    CommandArgs(std::string command, PageJson args);

    const std::string& command() const { return command_; }
    const PageJson& json() const { return args_; }

    // The argument `key` as T (a scalar, PageJson, or a type with from_json).
    template <class T>
    T get(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end() || it->is_null()) fail(key, "manca la chiave obbligatoria `" + std::string(key) + "`");
        return read<T>(key, *it);
    }

    // Like nlohmann's value(): `fallback` when `key` is absent or null.
    template <class T>
    T value(std::string_view key, T fallback) const {
        auto v = optional<T>(key);
        return v ? std::move(*v) : std::move(fallback);
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end() || it->is_null()) return std::nullopt;
        return read<T>(key, *it);
    }

    // Rejects the call with a text naming this command and `key`.
    [[noreturn]] void fail(std::string_view key, std::string_view detail) const;

private:
    template <class T>
    T read(std::string_view key, const PageJson& value) const {
        try {
            return readJson<T>(value);
        } catch (const JsonShapeError& e) {
            fail(key, e.what());
        }
    }

    std::string command_;
    PageJson args_;
};

}  // namespace folioray
