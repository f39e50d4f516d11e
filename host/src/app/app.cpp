#include "app/app.hpp"

#include <cstdio>
#include <optional>
#include <system_error>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/app_commands.hpp"
#include "app/config.hpp"
#include "app/embedded_assets.hpp"
#include "app/launch_options.hpp"
#include "app/open_requests.hpp"
#include "commands/own_commands.hpp"
#include "core/worker_pool.hpp"
#include "plugins/dialog/dialog_plugin.hpp"
#include "plugins/fs/fs_plugin.hpp"
#include "plugins/history/history_plugin.hpp"
#include "plugins/updater/update_platform.hpp"
#include "plugins/updater/updater_plugin.hpp"
#include "shell/gtk/gtk_app_instance.hpp"
#include "plugins/vault/vault_plugin.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "shell/startup_trace.hpp"

namespace folioray {

namespace {

// Packages are downloaded, verified and installed from here; each is
// removed once installed.
std::filesystem::path updateDownloadDir() {
    return std::filesystem::path(g_get_user_cache_dir()) / std::string(kPackageName) / "updates";
}

// Versions of the notes, in the user's data folder rather than in any vault.
std::filesystem::path historyDir() {
    return std::filesystem::path(g_get_user_data_dir()) / std::string(kPackageName) / "history";
}

ShellOptions shellOptions(const LaunchOptions& options) {
    ShellOptions shell;
    shell.automation = options.automation;
    shell.scheme = std::string(kAppScheme);
    shell.assetOrigin = std::string(kAppOrigin);
    shell.entryPage = std::string(kEntryPage);
#ifdef FOLIORAY_DEV_SERVER
    shell.startUrl = std::string(kDevServerUrl) + "/";
    shell.allowedOrigin = std::string(kDevServerUrl);
#else
    shell.startUrl = std::string(kAppOrigin) + std::string(kEntryPage);
    shell.allowedOrigin = std::string(kAppOrigin);
#endif
    shell.dataFolderName = std::string(kPackageName);
    shell.productName = std::string(kProductName);
    shell.window = WindowConfig{std::string(kWindowTitle), kWindowWidth, kWindowHeight, kWindowMinWidth,
                                kWindowMinHeight};
    shell.permissions = mainWindowPermissions();
    return shell;
}

Result<void> run(const LaunchOptions& options) {
    // Another Folioray already running takes this launch over: its window
    // comes forward and opens the files, and this process ends here.
    auto registered = GtkAppInstance::registerApp(std::string(kAppIdentifier));
    if (!registered) return Error{registered.error()};
    std::unique_ptr<GtkAppInstance> instance = std::move(registered.value());
    if (instance->isRemote()) return instance->forward(options.files);
    traceStartup("app-registered");

    const Settings settings = loadSettings();

    // Declared first, so it goes last: everything below hands it work.
    WorkerPool pool;
    CommandRegistry registry;
    // The page reaches the vault it opens and the app's own folders, never
    // the downloaded packages: one changed between its check and its install
    // would be installed unchecked.
    FsScope scope(FsScope::appFolders(std::string(kPackageName)), {updateDownloadDir()},
                  FsScope::userStoredVaultRules());
    // Outside every folder the page reaches: only the host says which vault was last opened.
    scope.setVaultRecord(std::filesystem::path(g_get_user_config_dir()) / std::string(kPackageName) / "vault");
    auto shell = GtkShell::create(shellOptions(options), registry, embeddedAssets());
    if (!shell) return Error{shell.error()};
    Bridge& bridge = shell.value()->bridge();
    PluginHost host{registry, bridge, bridge.resources(), pool};

    // Plugins in registration order: file system, dialogs, updater, then the
    // ones to come (file watching, vault search) in the same shape.
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(registerFsPlugin(host, scope));
    plugins.push_back(registerDialogPlugin(
        host, shell.value()->dialogs(), scope,
        DialogPluginOptions{.defaultTitle = std::string(kProductName), .transcript = options.automation}));
    plugins.push_back(registerUpdaterPlugin(host, bridge,
                                            UpdaterConfig{.endpoint = settings.updateUrl,
                                                          .publicKey = settings.updatePubkey,
                                                          .currentVersion = std::string(kVersion),
                                                          .platform = std::string(currentUpdatePlatform()),
                                                          .downloadDir = updateDownloadDir(),
                                                          .stallLimit = settings.updateStall.value_or(kDefaultUpdateStallLimit)}));
    plugins.push_back(registerVaultPlugin(host, scope));
    plugins.push_back(registerHistoryPlugin(host, scope,
                                            HistoryConfig{.root = historyDir(),
                                                          .intervalMs = settings.historyIntervalMs,
                                                          .maxBytes = settings.historyMaxBytes,
                                                          .now = {}}));
    auto own = registerOwnCommands(registry, bridge, bridge, pool, OwnCommandsConfig{settings.apiUrl});
    registerAppCommands(registry, *shell.value());

    // The note given on the command line, and those of later launches.
    OpenRequests openRequests(registry, bridge, pool, scope);
    if (!options.files.empty()) openRequests.arrive(options.files.front());
    instance->addWindow(shell.value()->nativeWindow());
    instance->onLaunch([&](std::vector<std::string> files) {
        if (!files.empty()) openRequests.arrive(std::move(files.front()));
        shell.value()->present();
    });

    traceStartup("host-ready");
    shell.value()->run();

    // A launch from now on starts afresh rather than reaching a closing window.
    instance.reset();

    // The window has closed. Running prompt executions and downloads stop;
    // plugins finish their work (a note's last save completes) before the
    // process ends.
    own.reset();
    while (!plugins.empty()) plugins.pop_back();
    pool.shutdown();
    return {};
}

}  // namespace

int runApp(int argc, char** argv) {
    traceStartup("main");
    GtkShell::prepareEnvironment();
    g_set_prgname(std::string(kPackageName).c_str());
    g_set_application_name(std::string(kProductName).c_str());
    auto arguments = [&] { return std::vector<std::string>(argv + 1, argv + argc); };
    auto parse = [&]() -> std::optional<LaunchOptions> {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        auto options = parseLaunchOptions(arguments(), ec ? std::filesystem::path("/") : cwd);
        if (options) return options.value();
        std::fprintf(stderr, "folioray: %s\n", options.error().c_str());
        return std::nullopt;
    };
    // Answered without a display.
    if (asksForInfo(arguments())) {
        auto options = parse();
        if (!options) return 2;
        if (options->showHelp) std::fputs(launchHelp().c_str(), stdout);
        else std::printf("%s %s\n", std::string(kProductName).c_str(), std::string(kVersion).c_str());
        return 0;
    }
    std::optional<LaunchOptions> options;
    Result<void> ran = [&]() -> Result<void> {
        if (!gtk_init_check(&argc, &argv)) {
            const char* display = g_getenv("DISPLAY");
            return Error{std::string("cannot open display: ") + (display ? display : "")};
        }
        traceStartup("gtk-ready");
        // GTK has taken its own options (--display, …) out of argv.
        options = parse();
        if (!options) return {};
        try {
            return run(*options);
        } catch (const std::exception& e) {
            return Error{e.what()};
        }
    }();
    if (ran && !options) return 2;
    if (ran) return 0;
    std::fprintf(stderr, "error while running Folioray: %s\n", ran.error().c_str());
    return 1;
}

}  // namespace folioray
