/*
 * Checks the scope against a real folder tree with symlinks that point inside and outside it. The
 * fixture allows home and Documents, and leaves outside and homework beside them as places that
 * must be refused. The tests then cover the yes or no decision, the mode that keeps a final link,
 * and the widening by allow.
 */
#include "plugins/fs/fs_scope.hpp"

#include <gtest/gtest.h>

#include "plugins/testing/fs_test_support.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeText;

class FsScopeTest : public testing::Test {
protected:
    // The scope is built before the body creates any folder, so its roots are resolved while they
    // do not exist yet. The slash after Documents also checks that a trailing separator is dropped
    // from a root.
    FsScopeTest() : scope({root.path() / "home", root.path() / "Documents/"}) {
        fs::create_directories(root / "home/vault/sub");
        fs::create_directories(root / "Documents");
        fs::create_directories(root / "outside");
        fs::create_directories(root / "homework");
        writeText(root / "outside/secret.txt", "x");
        writeText(root / "home/vault/note.md", "x");
        fs::create_directory_symlink(root / "outside", root / "home/vault/escape");
        fs::create_symlink(root / "outside/secret.txt", root / "home/vault/link.md");
        fs::create_symlink(root / "home/vault/note.md", root / "home/vault/inside-link.md");
    }

    std::string p(const std::string& rel) const { return (root.path() / rel).string(); }

    // Declared before `scope`, whose initializer reads root.path().
    TempDir root;
    FsScope scope;
};

TEST_F(FsScopeTest, DecidesOnTheResolvedPath) {
    struct Case {
        std::string path;
        bool allowed;
    } cases[] = {
        {p("home"), true},
        {p("home/vault/note.md"), true},
        {p("home/vault/new/deeper/file.md"), true},  // need not exist
        {p("Documents/x.md"), true},
        {p("outside/secret.txt"), false},
        {p("homework/x.md"), false},                        // a prefix of the name is not a parent
        {p("home/../outside/secret.txt"), false},           // ".." out of the scope
        {p("home/vault/sub/../../../outside/x"), false},
        {p("home/nope/../../outside/x"), false},            // ".." after a missing folder
        {p("home/vault/escape/secret.txt"), false},         // symlinked folder pointing outside
        {p("home/vault/escape/../vault/note.md"), true},    // ".." is taken lexically first
        {p("home/vault/link.md"), false},                   // symlinked file pointing outside
        {p("home/vault/inside-link.md"), true},
        {p("home/vault/./note.md"), true},
        {"relative/path.md", false},
        {"", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(scope.resolve(c.path).has_value(), c.allowed) << c.path;
    EXPECT_EQ(*scope.resolve(p("home/vault/inside-link.md")), root / "home/vault/note.md");
}

TEST_F(FsScopeTest, CanKeepTheLastComponentToActOnALinkItself) {
    auto kept = scope.resolve(p("home/vault/link.md"), false);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, root / "home/vault/link.md");
    // Only the last component is kept: escape is part of the parent here, so it is still followed
    // and leads to outside/secret.txt.
    EXPECT_FALSE(scope.resolve(p("home/vault/escape/secret.txt"), false).has_value());
}

TEST_F(FsScopeTest, APickedFolderWidensTheScope) {
    EXPECT_FALSE(scope.resolve(p("outside/secret.txt")).has_value());
    scope.allow(root / "outside");
    EXPECT_TRUE(scope.resolve(p("outside/secret.txt")).has_value());
    // The link that was refused before now passes, because its target lies below the root just
    // added.
    EXPECT_TRUE(scope.resolve(p("home/vault/escape/secret.txt")).has_value());
}

}  // namespace
}  // namespace folioray
