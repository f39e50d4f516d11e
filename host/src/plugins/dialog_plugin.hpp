#pragma once

#include "plugins/dialogs.hpp"
#include "plugins/fs_scope.hpp"
#include "shell/command_registry.hpp"

namespace folioray {

struct DialogPluginOptions {
    // Under automation the text of each message box also goes to stderr, so a
    // test driving the window can read what the user would have seen.
    bool transcript = false;
};

// dialog_open, dialog_save and dialog_message. What the user picks joins the
// file-system scope for the rest of the run.
void registerDialogPlugin(CommandRegistry& registry, Dialogs& dialogs, FsScope& scope, DialogPluginOptions options);

}  // namespace folioray
