#include "app/app.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include <gtk/gtk.h>

#include "app/app_commands.hpp"
#include "app/config.hpp"
#include "commands/own_commands.hpp"
#include "plugins/dialog_plugin.hpp"
#include "plugins/fs_plugin.hpp"
#include "plugins/updater/update_platform.hpp"
#include "plugins/updater/updater_plugin.hpp"
#include "shell/asset_catalog.hpp"
#include "shell/gtk_shell.hpp"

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

void run(const Options& options) {
    Settings settings = loadSettings();

    ShellOptions shellOptions;
    shellOptions.automation = options.automation;
#ifdef FOLIORAY_DEV_SERVER
    shellOptions.startUrl = std::string(kDevServerUrl) + "/";
    shellOptions.allowedOrigin = std::string(kDevServerUrl);
#else
    shellOptions.startUrl = std::string(kAppOrigin) + std::string(kEntryPage);
    shellOptions.allowedOrigin = std::string(kAppOrigin);
#endif

    CommandRegistry registry;
    FsScope scope(FsScope::userRoots());
    GtkShell shell(shellOptions, registry, embeddedAssets());

    registerFsPlugin(registry, scope, shell.bridge().resources());
    registerDialogPlugin(registry, shell.dialogs(), scope, DialogPluginOptions{options.automation});
    auto updater = registerUpdaterPlugin(
        registry, shell.bridge(),
        std::make_unique<UpdateService>(
            UpdaterConfig{settings.updateUrl, settings.updatePubkey, std::string(kVersion),
                          std::string(currentUpdatePlatform()), updateDownloadDir()},
            makePlatformPackageInstaller()));
    auto own = registerOwnCommands(registry, shell.bridge(), OwnCommandsConfig{settings.apiUrl});
    registerAppCommands(registry, shell);

    shell.run();
    // Running prompt executions and downloads end before the shell they report to.
    own.reset();
    updater.reset();
}

}  // namespace

int runApp(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    g_set_prgname(std::string(kPackageName).c_str());
    g_set_application_name(std::string(kProductName).c_str());
    try {
        if (!gtk_init_check(&argc, &argv)) {
            const char* display = g_getenv("DISPLAY");
            throw std::runtime_error(std::string("cannot open display: ") + (display ? display : ""));
        }
        run(options);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Folioray: %s\n", e.what());
        return 1;
    }
}

}  // namespace folioray
