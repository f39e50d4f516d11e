#pragma once

#include <cstdint>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "shell/permissions.hpp"

namespace folioray {

// Application identity.
inline constexpr std::string_view kProductName = "Folioray";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kAppIdentifier = "com.orvel.folioray";
inline constexpr std::string_view kPackageName = "folioray";
inline constexpr std::string_view kPackageDescription = "Folioray — desktop markdown editor & prompt IDE";
inline constexpr std::string_view kAuthor = "Orvel";

// The one window.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "Folioray";
inline constexpr int kWindowWidth = 1400;
inline constexpr int kWindowHeight = 900;
inline constexpr int kWindowMinWidth = 900;
inline constexpr int kWindowMinHeight = 600;

inline constexpr std::string_view kAppScheme = "folioray";
inline constexpr std::string_view kAppOrigin = "folioray://localhost";
inline constexpr std::string_view kEntryPage = "/index.html";

// Build-time defaults for the settings below; each can be overridden by an
// environment variable so that tests point them at loopback servers.
inline constexpr std::string_view kDefaultApiUrl = "https://api.anthropic.com/v1/messages";
inline constexpr std::string_view kDefaultUpdateUrl =
    "https://releases.folioray.app/latest.json";
// Placeholder until release signing is set up.
inline constexpr std::string_view kDefaultUpdatePubkey = "FOLIORAY_UPDATE_PUBKEY_PLACEHOLDER";
inline constexpr std::string_view kDevServerUrl = "http://localhost:5173";

// Local history: a version at most this often while saving, and this much
// disk in all.
inline constexpr std::int64_t kDefaultHistoryIntervalMs = 5 * 60 * 1000;
inline constexpr std::uint64_t kDefaultHistoryMaxBytes = 100ull * 1024 * 1024;

struct Settings {
    std::string apiUrl;      // FOLIORAY_API_URL
    std::string updateUrl;   // FOLIORAY_UPDATE_URL
    std::string updatePubkey;// FOLIORAY_UPDATE_PUBKEY
    std::int64_t historyIntervalMs = kDefaultHistoryIntervalMs;  // FOLIORAY_HISTORY_INTERVAL_MS
    std::uint64_t historyMaxBytes = kDefaultHistoryMaxBytes;     // FOLIORAY_HISTORY_MAX_BYTES
    // FOLIORAY_UPDATE_STALL_SECONDS: a download this long without a byte
    // ends; none, the updater's own limit.
    std::optional<std::chrono::seconds> updateStall;
};

// Reads the environment overrides over the build-time defaults. A value that
// cannot be used is reported on standard error and the default kept.
Settings loadSettings();

// A whole number of seconds from 1 to a day; nothing otherwise.
std::optional<std::chrono::seconds> parseStallSeconds(std::string_view text);

// The shipped capability of the window `main`: shell core, dialogs without
// confirm, the file system, the updater, and the program's own four commands.
PermissionSet mainWindowPermissions();

}  // namespace folioray
