/*
 * Answers by exact command name; a default-built set allows nothing.
 */
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace folioray {

// The commands a window may call.
class PermissionSet {
public:
    PermissionSet() = default;
    explicit PermissionSet(std::set<std::string, std::less<>> granted) : granted_(std::move(granted)) {}
    bool allows(std::string_view command) const { return granted_.contains(command); }

private:
    // std::less<> lets contains compare a string_view directly, without a std::string.
    std::set<std::string, std::less<>> granted_;
};

}  // namespace folioray
