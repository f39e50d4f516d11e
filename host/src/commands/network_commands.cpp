/*
 * Connects the page's network settings and log folder commands to the shared HTTP client, which
 * holds the state they work on. Each handler replies before it returns, with null, the folder's
 * path or an error.
 */
#include "commands/network_commands.hpp"

#include <filesystem>

#include <gio/gio.h>

#include "core/glib_ptr.hpp"
#include "core/http_client.hpp"

namespace folioray {

namespace {

Result<void> openFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    GErrorPtr error;
    GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, out(error)));
    // When the conversion fails, uri is null and the launch is skipped, so error is filled at most
    // once, as GLib requires.
    if (uri && g_app_info_launch_default_for_uri(uri.get(), nullptr, out(error))) return {};
    return Error{std::string("Impossibile aprire la cartella dei log: ") +
                 (error && error->message ? error->message : "errore sconosciuto")};
}

}  // namespace

void registerNetworkCommands(CommandRegistry& registry) {
    registry.add("set_network_settings", [](const CommandArgs& args, Reply reply) {
        NetworkSettings settings;
        try {
            // Fills a local object, so arguments of the wrong shape throw before the shared client
            // is touched and its present settings stay.
            readNetworkSettings(args.json(), settings);
        } catch (const JsonShapeError& e) {
            throw ArgumentError("argomenti non validi per il comando `" + args.command() + "`: " + e.what());
        }
        sharedHttpClient().configure(std::move(settings));
        reply(nullptr);
    });
    registry.add("log_folder", [](const CommandArgs&, Reply reply) {
        reply(sharedHttpClient().logFolder().string());
    });
    registry.add("open_log_folder", [](const CommandArgs&, Reply reply) {
        auto opened = openFolder(sharedHttpClient().logFolder());
        if (!opened) return reply(Error{opened.error()});
        reply(nullptr);
    });
}

}  // namespace folioray
