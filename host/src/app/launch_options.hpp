#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace folioray {

// What the command line asks for: `folioray [--automation] [FILE|FOLDER…]`.
struct LaunchOptions {
    bool automation = false;  // driven by WebDriver
    bool showVersion = false;
    bool showHelp = false;
    // Absolute and normalised against the working folder of the launch, so
    // another process can open them.
    std::vector<std::string> files;
};

// Reads the arguments after the program's name. Fails, with an Italian
// message, on an option it does not know.
Result<LaunchOptions> parseLaunchOptions(const std::vector<std::string>& args, const std::filesystem::path& workingDir);

// True when the arguments ask only for --version or --help, which are
// answered without a display.
bool asksForInfo(const std::vector<std::string>& args);

// The text of --help.
std::string launchHelp();

}  // namespace folioray
