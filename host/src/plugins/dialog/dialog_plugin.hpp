#pragma once

#include <memory>
#include <string>

#include "core/fs_scope.hpp"
#include "core/plugin.hpp"
#include "shell/dialogs.hpp"

namespace folioray {

struct DialogPluginOptions {
    std::string defaultTitle;  // of a message box the page gives no title
    // Under automation the text of each message box also goes to stderr, so a
    // test driving the window can read what the user would have seen.
    bool transcript = false;
};

// dialog_open, dialog_save and dialog_message. A folder the user picks may
// become the vault (`FsScope::openVault`); the file chosen in a save dialog
// may be written once. A file picked to open grants nothing. `dialogs` and
// `scope` must outlive the plugin.
std::unique_ptr<Plugin> registerDialogPlugin(PluginHost& host, Dialogs& dialogs, FsScope& scope,
                                             DialogPluginOptions options);

}  // namespace folioray
