#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace folioray {

// Why something failed, in the Italian words the interface shows as they are.
struct Error {
    std::string message;
};

template <class T>
class Result;

template <class T>
inline constexpr bool kIsResult = false;
template <class T>
inline constexpr bool kIsResult<Result<T>> = true;

// A value or the error that prevented it: what commands answer and stores
// return. Exceptions stay inside the layer that throws them; across layers
// failures travel as a Result.
template <class T>
class [[nodiscard]] Result {
    template <class>
    friend class Result;

public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    // Anything T converts from, so `return path;` or `reply(true)` read as
    // the value they carry.
    template <class U>
        requires(std::convertible_to<U &&, T> && !std::same_as<std::remove_cvref_t<U>, T> &&
                 !std::same_as<std::remove_cvref_t<U>, Error> && !kIsResult<std::remove_cvref_t<U>>)
    Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
    // Another result whose value converts, e.g. a store's Result<bool> as a
    // command's answer.
    template <class U>
        requires(!std::same_as<U, T> && std::convertible_to<U, T>)
    Result(Result<U> other)
        : state_(other.ok() ? Result(T(std::move(other).value())).state_ : Result(Error{other.error()}).state_) {}
    // A Result<void> carries no value: success becomes T's empty value.
    Result(const Result<void>& other)
        requires std::default_initializable<T>;

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }

    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

template <class T>
Result<T>::Result(const Result<void>& other)
    requires std::default_initializable<T>
    : state_(other.ok() ? Result(T()).state_ : Result(Error{other.error()}).state_) {}

}  // namespace folioray
