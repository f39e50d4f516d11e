/*
 * Adds three dialog commands to the registry. Each handler turns the page's JSON arguments into a
 * request, passes it to `dialogs` and answers from the callback, so the handler itself returns
 * without a result. The helpers in the unnamed namespace check the optional members first, so a
 * malformed option is refused before a dialog is asked for. Picked paths enter `scope` before the
 * reply goes out, because the page may use them as soon as it has the answer.
 */
#include "plugins/dialog_plugin.hpp"

#include <cstdio>

#include "app/config.hpp"

namespace folioray {

using Json = nlohmann::json;

namespace {

std::vector<DialogFilter> filtersOf(const CommandArgs& args, const Json& options) {
    std::vector<DialogFilter> out;
    // The `contains` test must come first: `options` is const, and operator[] on a const object
    // needs the key to exist.
    if (!options.contains("filters") || options["filters"].is_null()) return out;
    const Json& filters = options["filters"];
    if (!filters.is_array()) args.fail("options", "`filters` deve essere un array");
    for (const auto& f : filters) {
        // A missing member reads as a null Json, so it fails the same type test as a member of the
        // wrong type.
        if (!f.is_object() || !f.value("name", Json()).is_string() || !f.value("extensions", Json()).is_array())
            args.fail("options", "ogni filtro deve avere `name` ed `extensions`");
        DialogFilter filter{f["name"].get<std::string>(), {}};
        // Extensions that are not strings are skipped without an error, so a filter can end up
        // with an empty list.
        for (const auto& e : f["extensions"])
            if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
        out.push_back(std::move(filter));
    }
    return out;
}

std::string optionalText(const CommandArgs& args, const Json& options, const char* key) {
    if (!options.contains(key) || options[key].is_null()) return {};
    if (!options[key].is_string()) args.fail("options", std::string("`") + key + "` deve essere una stringa");
    return options[key].get<std::string>();
}

bool optionalFlag(const CommandArgs& args, const Json& options, const char* key) {
    if (!options.contains(key) || options[key].is_null()) return false;
    if (!options[key].is_boolean()) args.fail("options", std::string("`") + key + "` deve essere un booleano");
    return options[key].get<bool>();
}

}  // namespace

// The handlers keep references to `dialogs` and `scope`, so both must outlive the registered
// commands; `options` is copied into its handler.
void registerDialogPlugin(CommandRegistry& registry, Dialogs& dialogs, FsScope& scope, DialogPluginOptions options) {
    registry.add("dialog_open", [&dialogs, &scope](const CommandArgs& args, Reply reply) {
        Json o = args.optionalObject("options");
        OpenDialogRequest request;
        request.title = optionalText(args, o, "title");
        request.directory = optionalFlag(args, o, "directory");
        request.multiple = optionalFlag(args, o, "multiple");
        // An empty path counts as none given and leaves the request's own default in place.
        if (auto d = optionalText(args, o, "defaultPath"); !d.empty()) request.defaultPath = d;
        request.filters = filtersOf(args, o);
        // Copied out because the callback must not depend on `request`, a local of this handler.
        bool multiple = request.multiple;
        dialogs.open(request, [&scope, reply, multiple](std::vector<std::string> paths) {
            for (const auto& p : paths) scope.allow(p);
            // No paths means nothing was picked: the answer is null, even when `multiple` was
            // asked for. Otherwise `multiple` decides the shape, so one picked file comes back as
            // an array of one with it and as a plain string without.
            if (paths.empty()) return reply(CommandResult::ok(nullptr));
            if (multiple) return reply(CommandResult::ok(Json(paths)));
            reply(CommandResult::ok(paths.front()));
        });
    });

    registry.add("dialog_save", [&dialogs, &scope](const CommandArgs& args, Reply reply) {
        Json o = args.optionalObject("options");
        SaveDialogRequest request;
        request.title = optionalText(args, o, "title");
        if (auto d = optionalText(args, o, "defaultPath"); !d.empty()) request.defaultPath = d;
        request.filters = filtersOf(args, o);
        dialogs.save(request, [&scope, reply](std::optional<std::string> path) {
            if (!path) return reply(CommandResult::ok(nullptr));
            scope.allow(*path);
            reply(CommandResult::ok(*path));
        });
    });

    registry.add("dialog_message", [&dialogs, options](const CommandArgs& args, Reply reply) {
        std::string text = args.string("message");
        std::string title = args.optionalString("title").value_or(std::string(kProductName));
        std::string kind = args.optionalString("kind").value_or("info");
        // Written before the box is shown, so the text can be read while the box is still waiting.
        if (options.transcript) std::fprintf(stderr, "folioray: dialog_message: %s\n", text.c_str());
        dialogs.message(title, text, kind, [reply] { reply(CommandResult::ok(nullptr)); });
    });
}

}  // namespace folioray
