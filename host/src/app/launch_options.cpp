/*
 * Turns the command-line arguments into flags and absolute paths without looking at the disk.
 * Options and files may be mixed until "--", after which the rest are paths. asksForInfo scans
 * separately with the same rule, so the spellings of the version and help options must be kept in
 * step in both functions.
 */
#include "app/launch_options.hpp"

namespace folioray {

namespace fs = std::filesystem;

Result<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args, const fs::path& workingDir) {
    LaunchOptions options;
    bool optionsEnded = false;
    for (const auto& arg : args) {
        if (arg.empty()) continue;
        // A lone "-" is too short to count as an option and becomes a file name.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") optionsEnded = true;
            else if (arg == "--automation") options.automation = true;
            else if (arg == "--version" || arg == "-v") options.showVersion = true;
            else if (arg == "--help" || arg == "-h") options.showHelp = true;
            else return Error{"opzione sconosciuta: " + arg + " (folioray --help elenca le opzioni)"};
            continue;
        }
        fs::path path(arg);
        if (path.is_relative()) path = workingDir / path;
        // Normalising works on the text alone: "../diario/oggi.md" launched from /home/ada/notes
        // becomes /home/ada/diario/oggi.md, with symbolic links left unresolved.
        path = path.lexically_normal();
        // "notes/" names the folder itself, not an empty file name inside it.
        if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
        options.files.push_back(path.string());
    }
    return options;
}

bool asksForInfo(const std::vector<std::string>& args) {
    // Unknown options are passed over here, not refused as in parseLaunchOptions.
    for (const auto& arg : args) {
        if (arg == "--") return false;
        if (arg == "--version" || arg == "-v" || arg == "--help" || arg == "-h") return true;
    }
    return false;
}

std::string launchHelp() {
    return "Uso: folioray [FILE | CARTELLA]\n"
           "\n"
           "Apre Folioray. Con un file Markdown o di testo apre la sua cartella come vault\n"
           "e la nota nell'editor; con una cartella la apre come vault. Se Folioray è già\n"
           "aperto, la sua finestra passa in primo piano e apre il file indicato.\n"
           "\n"
           "  -h, --help     mostra questo aiuto\n"
           "  -v, --version  mostra la versione\n";
}

}  // namespace folioray
