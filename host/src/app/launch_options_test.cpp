/*
 * Checks how launch arguments become paths and flags, with a table of cases for the accepted forms
 * and single tests for refusal and for the version and help options. The working folder is passed
 * in as text, so the folders named here need not exist.
 */
#include "app/launch_options.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

// One row of the table: the arguments, the exact list of paths expected from them and whether
// automation is set.
struct LaunchCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> files;
    bool automation = false;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class LaunchFiles : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchFiles, FilesAreAbsoluteFromTheLaunchFolder) {
    const auto& c = GetParam();
    auto options = parseLaunchOptions(c.args, "/home/ada/notes");
    // Stops the test here on failure, since value() is read below.
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options.value().files, c.files);
    EXPECT_EQ(options.value().automation, c.automation);
}

// The name field becomes the suffix of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchFiles,
    testing::Values(LaunchCase{"none", {}, {}},
                    LaunchCase{"relative", {"idee.md"}, {"/home/ada/notes/idee.md"}},
                    LaunchCase{"dot_dot", {"../diario/oggi.md"}, {"/home/ada/diario/oggi.md"}},
                    LaunchCase{"absolute", {"/srv/x/./y.md"}, {"/srv/x/y.md"}},
                    LaunchCase{"folder_slash", {"progetti/"}, {"/home/ada/notes/progetti"}},
                    LaunchCase{"automation_and_file", {"--automation", "a b.md"}, {"/home/ada/notes/a b.md"}, true},
                    LaunchCase{"dash_file_after_double_dash", {"--", "--strano.md"}, {"/home/ada/notes/--strano.md"}},
                    LaunchCase{"empty_argument_ignored", {""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchOptions, UnknownOptionIsRefusedInItalian) {
    auto options = parseLaunchOptions({"--nuova-finestra"}, "/tmp");
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error(), "opzione sconosciuta: --nuova-finestra (folioray --help elenca le opzioni)");
}

TEST(LaunchOptions, VersionAndHelpNeedNoDisplayButOnlyBeforeDoubleDash) {
    EXPECT_TRUE(asksForInfo({"--version"}));
    // A help option is found even when a file comes before it.
    EXPECT_TRUE(asksForInfo({"nota.md", "-h"}));
    EXPECT_FALSE(asksForInfo({"nota.md"}));
    EXPECT_FALSE(asksForInfo({"--", "--version"}));
    // The parser must agree with asksForInfo: after "--" the text "--version" is a file name and
    // sets no flag.
    auto options = parseLaunchOptions({"--", "--version"}, "/tmp");
    ASSERT_TRUE(options);
    EXPECT_FALSE(options.value().showVersion);
}

}  // namespace
}  // namespace folioray
