/*
 * Runs the fs commands by name on real temporary files and checks their answers and their effect
 * on disk. The fixture registers the plugin anew for each test; `call` sends a command with its
 * JSON arguments and returns the result, and `vault` gives a path as the page would name it. Files
 * that must be set up or checked apart from the commands are reached through `dir`.
 */
#include "plugins/fs/fs_plugin.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "plugins/testing/plugin_test.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using Json = PageJson;
using testing_support::readText;
using testing_support::writeText;

class FsPluginTest : public testkit::PluginTest {
protected:
    FsPluginTest() { plugin = registerFsPlugin(host, scope); }
};

TEST_F(FsPluginTest, RoundTripOfANoteThroughTheCommands) {
    ASSERT_TRUE(call("fs_mkdir", {{"path", vault("a/b")}, {"options", {{"recursive", true}}}}).ok());
    ASSERT_TRUE(call("fs_write_text_file", {{"path", vault("a/b/n.md")}, {"data", "Ciao è 😀\n"}}).ok());
    EXPECT_EQ(call("fs_exists", {{"path", vault("a/b/n.md")}}).value().json(), true);
    EXPECT_EQ(call("fs_exists", {{"path", vault("a/b/other.md")}}).value().json(), false);

    auto listing = call("fs_read_dir", {{"path", vault("a/b")}});
    ASSERT_TRUE(listing.ok());
    // Comparing the whole text also fixes the key order and shows that the write left no other
    // entry in the folder.
    EXPECT_EQ(listing.value().json().dump(), R"([{"name":"n.md","isDirectory":false,"isFile":true,"isSymlink":false}])");

    auto read = call("fs_read_text_file", {{"path", vault("a/b/n.md")}});
    ASSERT_TRUE(read.value().bytes().has_value());
    EXPECT_EQ(std::string(read.value().bytes()->begin(), read.value().bytes()->end()), "Ciao è 😀\n");

    ASSERT_TRUE(call("fs_write_text_file", {{"path", vault("a/b/n.md")}, {"data", "x"}}).ok());
    EXPECT_EQ(readText(dir / "vault/a/b/n.md"), "x");  // replaced, not appended
}

TEST_F(FsPluginTest, InvalidUtf8ComesBackAsBytes) {
    // The length counts 3 + 3 + 4 bytes. 0xff and 0xfe never occur in UTF-8, and 0xc3 needs a
    // continuation byte where a space follows; 0xff sits at index 3, after `ok `.
    writeText(dir / "vault/bin.md", std::string("ok \xff\xfe\xc3 end", 10));
    auto read = call("fs_read_text_file", {{"path", vault("bin.md")}});
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read.value().bytes().has_value());
    EXPECT_EQ(read.value().bytes()->size(), 10u);
    EXPECT_EQ((*read.value().bytes())[3], 0xff);
}

TEST_F(FsPluginTest, ListsSymlinksWithoutFollowingThem) {
    fs::create_directories(dir / "vault/real");
    fs::create_directory_symlink(dir / "vault", dir / "vault/loop");
    auto listing = call("fs_read_dir", {{"path", vault()}});
    ASSERT_TRUE(listing.ok());
    for (const auto& e : listing.value().json()) {
        if (e["name"] == "loop") {
            EXPECT_EQ(e["isSymlink"], true);
            EXPECT_EQ(e["isDirectory"], false);
        } else {
            EXPECT_EQ(e["isDirectory"], true);
        }
    }
    // An empty or partial listing could pass the loop above, so the count is checked too.
    EXPECT_EQ(listing.value().json().size(), 2u);
}

TEST_F(FsPluginTest, RefusesPathsOutsideTheScopeWithoutTouchingThem) {
    writeText(dir / "outside.md", "keep");
    fs::create_symlink(dir / "outside.md", dir / "vault/link.md");
    // Four kinds of refused path: an absolute one outside, a climb with `..`, a link inside that
    // points outside, and a relative one.
    std::string escapes[] = {(dir / "outside.md").string(), vault("../outside.md"), vault("link.md"), "vault/x.md"};
    for (const auto& path : escapes) {
        for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
                 {"fs_read_text_file", {{"path", path}}},
                 {"fs_write_text_file", {{"path", path}, {"data", "pwned"}}},
                 {"fs_exists", {{"path", path}}},
                 {"fs_read_dir", {{"path", path}}}}) {
            auto r = call(name, args);
            ASSERT_FALSE(r.ok()) << name << " " << path;
            // Both scope refusals start with this word, so the call was stopped by the scope and
            // not by a failed disk operation.
            EXPECT_NE(r.error().find("Percorso"), std::string::npos) << r.error();
        }
    }
    EXPECT_EQ(readText(dir / "outside.md"), "keep");
}

TEST_F(FsPluginTest, ReportsMissingFilesAndFoldersInItalian) {
    // The write names a missing folder, since a missing file would simply be created. The removal
    // error comes from an existence check in the command, because `fs::remove` reports no error
    // for a missing file.
    struct Case {
        std::string name;
        Json args;
        std::string expected;
    } cases[] = {
        {"fs_read_text_file", {{"path", vault("gone.md")}}, "Impossibile leggere il file"},
        {"fs_read_dir", {{"path", vault("gone")}}, "Impossibile leggere la cartella"},
        {"fs_write_text_file", {{"path", vault("gone/x.md")}, {"data", "x"}}, "Impossibile scrivere il file"},
        {"fs_remove", {{"path", vault("gone.md")}}, "Impossibile eliminare"},
    };
    for (const auto& c : cases) {
        auto r = call(c.name, c.args);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
        EXPECT_NE(r.error().find("inesistente"), std::string::npos) << r.error();
    }
    fs::create_directories(dir / "vault/folder.md");
    auto r = call("fs_read_text_file", {{"path", vault("folder.md")}});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("è una cartella"), std::string::npos) << r.error();
}

TEST_F(FsPluginTest, RefusesPipesInsteadOfWaitingForAWriter) {
    ASSERT_EQ(::mkfifo((dir / "vault/pipe.md").c_str(), 0600), 0);
    // The link and its target both lie in the vault, so the scope lets the path through and the
    // file type check has to refuse the pipe.
    fs::create_symlink(dir / "vault/pipe.md", dir / "vault/link-to-pipe.md");
    for (const char* name : {"pipe.md", "link-to-pipe.md"}) {
        auto r = call("fs_read_text_file", {{"path", vault(name)}});  // returns at once, or the test hangs
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_NE(r.error().find("non è un file normale"), std::string::npos) << r.error();
    }
}

// Both commands resolve their paths without following the last component, so the alias is moved
// and deleted while the target keeps its text.
TEST_F(FsPluginTest, RemoveAndRenameActOnLinksNotTheirTargets) {
    writeText(dir / "vault/target.md", "t");
    fs::create_symlink(dir / "vault/target.md", dir / "vault/alias.md");
    ASSERT_TRUE(call("fs_rename", {{"oldPath", vault("alias.md")}, {"newPath", vault("alias2.md")}}).ok());
    EXPECT_TRUE(fs::is_symlink(dir / "vault/alias2.md"));
    ASSERT_TRUE(call("fs_remove", {{"path", vault("alias2.md")}}).ok());
    EXPECT_EQ(readText(dir / "vault/target.md"), "t");
}

TEST_F(FsPluginTest, ReadsLinesThroughAResource) {
    writeText(dir / "vault/lines.txt", "uno\r\ndue\ntre");
    auto rid = call("fs_read_text_file_lines", {{"path", vault("lines.txt")}});
    ASSERT_TRUE(rid.ok());
    std::vector<Json> lines;
    // Three lines, then a fourth call that meets the end: `uno` loses its carriage return, `tre`
    // needs no newline, and the end is null.
    for (int i = 0; i < 4; ++i) lines.push_back(call("fs_read_text_file_lines_next", {{"rid", rid.value().json()}}).value().json());
    EXPECT_EQ(lines, (std::vector<Json>{"uno", "due", "tre", nullptr}));
    EXPECT_EQ(resources.size(), 0u);  // the end closes the reader
    // Once the reader is closed its id is unknown, which is an error and no longer null.
    EXPECT_FALSE(call("fs_read_text_file_lines_next", {{"rid", rid.value().json()}}).ok());
}

}  // namespace
}  // namespace folioray
