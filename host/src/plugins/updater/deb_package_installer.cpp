/*
 * Installs a .deb by running dpkg and waiting for it to finish. install asks commandLine for the
 * arguments, which depend on whether the process is root, starts them without a shell and captures
 * both output streams. A non-zero exit becomes an Error whose text comes from the captured output,
 * or from the exit status when there is none.
 */
#include "plugins/updater/deb_package_installer.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "core/glib_ptr.hpp"

namespace folioray {

namespace fs = std::filesystem;

namespace {

// Absolute paths only: neither PATH nor the working folder chooses what runs
// with administrator rights.
std::optional<std::string> systemProgram(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::nullopt;
}

// dpkg's complaint is on its last lines; its progress output is noise.
std::string lastLines(std::string_view text, std::size_t count) {
    // The kept views point into `text`; blank lines are dropped so they don't use up the count.
    std::vector<std::string_view> kept;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) kept.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    std::string out;
    // With 5 kept lines and a count of 3 it starts at index 2; with 2 kept lines it starts at 0,
    // since the unsigned subtraction would wrap.
    for (std::size_t i = kept.size() > count ? kept.size() - count : 0; i < kept.size(); ++i) {
        if (!out.empty()) out += '\n';
        out += kept[i];
    }
    return out;
}

struct StrvFree {
    void operator()(gchar** v) const { g_strfreev(v); }
};

constexpr std::string_view kFailed = "Installazione dell'aggiornamento non riuscita: ";

}  // namespace

std::optional<std::vector<std::string>> DebPackageInstaller::commandLine(const fs::path& package, bool asRoot,
                                                                         std::string& why) {
    const auto dpkg = systemProgram("dpkg");
    if (!dpkg) {
        why = "dpkg non è installato: questo pacchetto è per Debian e Ubuntu";
        return std::nullopt;
    }
    // The path must be absolute because pkexec changes the working folder; starting with '/', it
    // can't be taken for an option either.
    const std::string file = fs::absolute(package).string();
    if (asRoot) return std::vector<std::string>{*dpkg, "--install", file};
    const auto pkexec = systemProgram("pkexec");
    if (!pkexec) {
        why = "servono i permessi di amministratore, ma pkexec non è installato";
        return std::nullopt;
    }
    return std::vector<std::string>{*pkexec, *dpkg, "--install", file};
}

Result<void> DebPackageInstaller::install(const fs::path& package) {
    const bool asRoot = ::geteuid() == 0;
    std::string why;
    const auto command = commandLine(package, asRoot, why);
    if (!command) return Error{std::string(kFailed) + why};

    std::vector<char*> argv;
    // The pointers borrow the strings in `command`, which must stay unchanged until the spawn
    // returns. The const_cast only satisfies GLib's signature.
    for (const auto& part : *command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    std::unique_ptr<gchar*, StrvFree> env(g_get_environ());
    // g_environ_setenv takes over the array and may return a moved one, so ownership is released
    // to it and the result stored back.
    env.reset(g_environ_setenv(env.release(), "DEBIAN_FRONTEND", "noninteractive", TRUE));

    gchar* rawOut = nullptr;
    gchar* rawErr = nullptr;
    gint status = 0;
    GErrorPtr error;
    const gboolean spawned = g_spawn_sync(nullptr, argv.data(), env.get(), G_SPAWN_DEFAULT, nullptr, nullptr, &rawOut,
                                          &rawErr, &status, out(error));
    // Owned before the first return, so both buffers are freed on every path; either can be null.
    GCharPtr output(rawOut), errors(rawErr);
    if (!spawned) return Error{std::string(kFailed) + error->message};
    // True only for a normal exit with code 0.
    if (g_spawn_check_wait_status(status, nullptr)) return {};

    // pkexec: 126 when the user dismissed the password dialog, 127 when not authorised.
    if (!asRoot && WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
        return Error{"Installazione dell'aggiornamento annullata: autorizzazione negata"};
    // Standard error is preferred, then standard output, then the bare exit status.
    std::string complaint = lastLines(errors ? errors.get() : "", 3);
    if (complaint.empty()) complaint = lastLines(output ? output.get() : "", 3);
    if (complaint.empty())
        complaint = WIFEXITED(status) ? "dpkg è uscito con il codice " + std::to_string(WEXITSTATUS(status))
                                      : std::string("dpkg è stato interrotto");
    return Error{std::string(kFailed) + complaint};
}

#if !defined(_WIN32) && !defined(__APPLE__)
std::unique_ptr<PackageInstaller> makePlatformPackageInstaller() { return std::make_unique<DebPackageInstaller>(); }
#endif

}  // namespace folioray
