/*
 * Registers the page's three dialog commands. Each reads its arguments and hands the dialog to
 * Dialogs with a callback, and the page's reply is sent from that callback. Chosen folders and
 * save targets are passed to FsScope before the reply goes out. The commands hold Dialogs and
 * FsScope by reference, so both must outlive every call to them.
 */
#include "plugins/dialog/dialog_plugin.hpp"

#include <cstdio>

namespace folioray {

namespace {

// An empty default path counts as none.
template <class J>
std::optional<std::string> defaultPath(const J& json) {
    auto path = optionalMember<std::string>(json, "defaultPath");
    return path && !path->empty() ? path : std::nullopt;
}

// Has no members: the commands carry what they need in their captures.
class DialogPlugin final : public Plugin {};

}  // namespace

// The page's dialog options, as its `options` argument carries them.

template <class J>
void from_json(const J& json, DialogFilter& filter) {
    requireObject(json);
    filter.name = requiredMember<std::string>(json, "name");
    // Read as raw JSON values, so an extension that is not a string is skipped instead of failing
    // the whole filter.
    for (const auto& extension : requiredMember<std::vector<J>>(json, "extensions"))
        if (extension.is_string()) filter.extensions.push_back(extension.template get<std::string>());
}

template <class J>
void from_json(const J& json, OpenDialogRequest& request) {
    requireObject(json);
    request.title = optionalMember<std::string>(json, "title").value_or("");
    request.directory = optionalMember<bool>(json, "directory").value_or(false);
    request.multiple = optionalMember<bool>(json, "multiple").value_or(false);
    request.defaultPath = defaultPath(json);
    request.filters = optionalMember<std::vector<DialogFilter>>(json, "filters").value_or(std::vector<DialogFilter>{});
}

template <class J>
void from_json(const J& json, SaveDialogRequest& request) {
    requireObject(json);
    request.title = optionalMember<std::string>(json, "title").value_or("");
    request.defaultPath = defaultPath(json);
    request.filters = optionalMember<std::vector<DialogFilter>>(json, "filters").value_or(std::vector<DialogFilter>{});
}

std::unique_ptr<Plugin> registerDialogPlugin(PluginHost& host, Dialogs& dialogs, FsScope& scope,
                                             DialogPluginOptions options) {
    host.commands.add("dialog_open", [&dialogs, &scope](const CommandArgs& args, Reply reply) {
        const auto request = args.value("options", OpenDialogRequest{});
        // The request ends with this command's call, so the callback copies the two flags it
        // needs.
        dialogs.open(request, [&scope, reply, multiple = request.multiple,
                               directory = request.directory](std::vector<std::string> paths) {
            if (directory)
                for (const auto& p : paths) scope.offerVault(p);
            // With nothing chosen the page gets null in both modes, so a multiple choice never
            // answers with an empty array.
            if (paths.empty()) return reply(nullptr);
            if (multiple) return reply(PageJson(paths));
            reply(paths.front());
        });
    });

    host.commands.add("dialog_save", [&dialogs, &scope](const CommandArgs& args, Reply reply) {
        dialogs.save(args.value("options", SaveDialogRequest{}), [&scope, reply](std::optional<std::string> path) {
            if (!path) return reply(nullptr);
            // Done before the reply, since the page may act on the path as soon as it has it.
            scope.allowOneWrite(*path);
            reply(*path);
        });
    });

    // The options are captured by copy, because the parameter is gone by the time the command
    // runs.
    host.commands.add("dialog_message", [&dialogs, options](const CommandArgs& args, Reply reply) {
        const auto text = args.get<std::string>("message");
        const auto title = args.value("title", options.defaultTitle);
        const auto kind = args.value<std::string>("kind", "info");
        if (options.transcript) std::fprintf(stderr, "folioray: dialog_message: %s\n", text.c_str());
        dialogs.message(title, text, kind, [reply] { reply(nullptr); });
    });
    return std::make_unique<DialogPlugin>();
}

}  // namespace folioray
