#include "app/app.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/app_commands.hpp"
#include "app/config.hpp"
#include "app/embedded_assets.hpp"
#include "commands/own_commands.hpp"
#include "core/worker_pool.hpp"
#include "plugins/dialog/dialog_plugin.hpp"
#include "plugins/fs/fs_plugin.hpp"
#include "plugins/updater/update_platform.hpp"
#include "plugins/updater/updater_plugin.hpp"
#include "plugins/vault/vault_plugin.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace folioray {

namespace {

struct Options {
    bool automation = false;
};

// Packages are downloaded, verified and installed from here; each is
// removed once installed.
std::filesystem::path updateDownloadDir() {
    return std::filesystem::path(g_get_user_cache_dir()) / std::string(kPackageName) / "updates";
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) o.automation = true;
    return o;
}

ShellOptions shellOptions(const Options& options) {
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

Result<void> run(const Options& options) {
    const Settings settings = loadSettings();

    // Declared first, so it goes last: everything below hands it work.
    WorkerPool pool;
    CommandRegistry registry;
    FsScope scope(FsScope::userRoots());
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
                                                          .downloadDir = updateDownloadDir()}));
    plugins.push_back(registerVaultPlugin(host, scope));
    auto own = registerOwnCommands(registry, bridge, pool, OwnCommandsConfig{settings.apiUrl});
    registerAppCommands(registry, *shell.value());

    shell.value()->run();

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
    const Options options = parseOptions(argc, argv);
    g_set_prgname(std::string(kPackageName).c_str());
    g_set_application_name(std::string(kProductName).c_str());
    Result<void> ran = [&]() -> Result<void> {
        if (!gtk_init_check(&argc, &argv)) {
            const char* display = g_getenv("DISPLAY");
            return Error{std::string("cannot open display: ") + (display ? display : "")};
        }
        try {
            return run(options);
        } catch (const std::exception& e) {
            return Error{e.what()};
        }
    }();
    if (ran) return 0;
    std::fprintf(stderr, "error while running Folioray: %s\n", ran.error().c_str());
    return 1;
}

}  // namespace folioray
