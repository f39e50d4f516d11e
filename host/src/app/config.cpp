/*
 * Builds the start-up settings from environment variables laid over the compiled-in defaults, and
 * lists the command names granted to the main window. loadSettings reads each variable through one
 * of three helpers, for text, numbers and the stall time; all three treat an empty variable like
 * an unset one. The settings are not cached, so a later call sees a changed environment.
 */
#include "app/config.hpp"

#include <charconv>
#include <cstdlib>
#include <iostream>

namespace folioray {

namespace {

std::string fromEnv(const char* name, std::string_view fallback) {
    // getenv returns null for an unset variable, so the pointer is tested before its first
    // character. The value is copied because a later setenv may change the storage it points to.
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

// A whole non-negative number, else the default.
template <class N>
N numberFromEnv(const char* name, N fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    // strtoull stops at the first character it cannot use, so "300x" leaves end on the x and
    // yields the fallback. It also accepts a minus sign and wraps, turning "-1" into a huge
    // number, hence the check on the first character.
    const unsigned long long n = std::strtoull(value, &end, 10);
    return *end == '\0' && value[0] != '-' ? static_cast<N>(n) : fallback;
}

std::optional<std::chrono::seconds> stallFromEnv() {
    const char* value = std::getenv("FOLIORAY_UPDATE_STALL_SECONDS");
    if (!value || !*value) return std::nullopt;
    auto seconds = parseStallSeconds(value);
    // Only a value that was given and refused is reported; the caller receives the same empty
    // result as for an unset variable.
    if (!seconds)
        std::cerr << "FOLIORAY_UPDATE_STALL_SECONDS=\"" << value
                  << "\" ignored: expected whole seconds from 1 to 86400; the default applies\n";
    return seconds;
}

}  // namespace

std::optional<std::chrono::seconds> parseStallSeconds(std::string_view text) {
    long long seconds = 0;
    // from_chars skips no leading blanks and reports overflow through error. For "2.5" it succeeds
    // with 2 and stops at the point, so the test on end is what refuses it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 86400) return std::nullopt;
    return std::chrono::seconds(seconds);
}

Settings loadSettings() {
    // The initialisers follow the order in which Settings declares its fields, so a new field
    // needs its value at the same position. The two history numbers take their types from their
    // default constants.
    return Settings{
        fromEnv("FOLIORAY_API_URL", kDefaultApiUrl),
        fromEnv("FOLIORAY_UPDATE_URL", kDefaultUpdateUrl),
        fromEnv("FOLIORAY_UPDATE_PUBKEY", kDefaultUpdatePubkey),
        numberFromEnv("FOLIORAY_HISTORY_INTERVAL_MS", kDefaultHistoryIntervalMs),
        numberFromEnv("FOLIORAY_HISTORY_MAX_BYTES", kDefaultHistoryMaxBytes),
        stallFromEnv(),
    };
}

PermissionSet mainWindowPermissions() {
    // Each entry must be spelled exactly as the command is registered, as app_take_open_request is
    // in OpenRequests.
    return PermissionSet({
        // own commands, always callable
        "run_prompt", "cancel_prompt", "count_tokens", "list_models", "has_api_key", "save_api_key", "delete_api_key",
        // network: proxy, time-outs, the debug log
        "set_network_settings", "save_proxy_password", "delete_proxy_password", "log_folder", "open_log_folder",
        // shell core
        "event_listen", "event_unlisten", "event_emit", "event_emit_to", "resource_close",
        "app_version", "app_name", "app_identifier", "app_take_open_request",
        "window_title", "window_inner_size", "window_outer_size", "window_scale_factor",
        "window_is_maximized", "window_is_minimized", "window_is_fullscreen", "window_is_visible",
        "window_is_focused", "window_is_resizable",
        // dialogs (confirm is deliberately not granted)
        "dialog_open", "dialog_save", "dialog_message",
        // file system
        "fs_exists", "fs_mkdir", "fs_read_dir", "fs_read_file", "fs_read_text_file", "fs_read_note",
        "fs_read_text_file_lines", "fs_read_text_file_lines_next", "fs_remove", "fs_rename",
        "fs_write_text_file",
        // the open note: watched, and asked whether it may be written
        "fs_watch", "fs_unwatch", "fs_note_info",
        // large vaults
        "vault_open", "vault_list", "vault_search", "vault_search_cancel", "vault_links", "vault_rename", "vault_trash",
        // local history
        "history_saved", "history_snapshot", "history_list", "history_read", "history_moved",
        "history_keep", "history_deleted", "history_deleted_list", "history_revive",
        // updater
        "updater_check", "updater_download", "updater_install", "updater_download_and_install",
        "updater_cancel",
    });
}

}  // namespace folioray
