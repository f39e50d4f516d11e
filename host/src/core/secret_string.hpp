#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace folioray {

// Overwrites `text`'s whole buffer, including spare capacity, so a secret does
// not linger in freed memory.
inline void wipeString(std::string& text) {
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// A string holding a secret; its buffer is wiped when it is dropped.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(std::string text) : text_(std::move(text)) {}
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;
    SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) { wipeString(other.text_); }
    SecretString& operator=(SecretString&& other) noexcept {
        if (this != &other) {
            wipeString(text_);
            text_ = std::move(other.text_);
            wipeString(other.text_);
        }
        return *this;
    }
    ~SecretString() { wipeString(text_); }

    std::string_view view() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

}  // namespace folioray
