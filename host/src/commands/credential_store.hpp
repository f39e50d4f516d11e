#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "commands/secret_string.hpp"

namespace folioray {

// The service under which every Folioray credential is filed.
inline constexpr std::string_view kCredentialService = "folioray";

struct CredentialError {
    enum class Kind { noEntry, failure };
    Kind kind;
    std::string message;  // Italian, shown to the user as is

    static CredentialError noEntry() { return {Kind::noEntry, {}}; }
    static CredentialError failure(std::string text) { return {Kind::failure, std::move(text)}; }
    bool isNoEntry() const { return kind == Kind::noEntry; }
};

// A value or the error that prevented it.
template <class T>
class CredentialResult {
public:
    CredentialResult(T value) : state_(std::move(value)) {}
    CredentialResult(CredentialError error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    T& value() { return std::get<T>(state_); }
    const CredentialError& error() const { return std::get<CredentialError>(state_); }

private:
    std::variant<T, CredentialError> state_;
};

using CredentialStatus = CredentialResult<std::monostate>;

// One (service, user) entry. Opening it does not touch the store; each call
// below is one store operation. May be used from any thread.
class CredentialEntry {
public:
    virtual ~CredentialEntry() = default;

    // Stores `secret`, replacing an earlier one.
    virtual CredentialStatus setSecret(std::string_view secret) = 0;
    // Reads the secret; noEntry when none is stored. A stop request abandons
    // a read that waits, for example, on an unlock prompt.
    virtual CredentialResult<SecretString> secret(std::stop_token stop = {}) = 0;
    // Deletes the entry; noEntry when there was none.
    virtual CredentialStatus remove() = 0;
};

// The operating system's credential store. One implementation per platform,
// each in its own file, chosen by makePlatformCredentialStore().
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Fails (with a message) only when the name cannot form an entry.
    virtual CredentialResult<std::unique_ptr<CredentialEntry>> open(std::string_view service,
                                                                    std::string_view user) = 0;
};

std::unique_ptr<CredentialStore> makePlatformCredentialStore();

}  // namespace folioray
