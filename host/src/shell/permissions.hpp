#pragma once

#include <set>
#include <string>
#include <string_view>

namespace folioray {

// The commands the window `main` may call.
class PermissionSet {
public:
    explicit PermissionSet(std::set<std::string, std::less<>> granted) : granted_(std::move(granted)) {}
    bool allows(std::string_view command) const { return granted_.contains(command); }

private:
    std::set<std::string, std::less<>> granted_;
};

// The shipped capability: shell core, dialogs without confirm, the file
// system, the updater, and the program's own four commands.
PermissionSet mainWindowPermissions();

}  // namespace folioray
