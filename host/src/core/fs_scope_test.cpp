/*
 * Exercises FsScope against a real temporary folder tree with symlinks, so that paths are resolved
 * on the disk. The fixture builds a home with folders to open as vaults, the app's folder with a
 * denied part and a folder outside; the tests offer and open vaults, then check which paths
 * resolve. A scope remembers its calls: the first openVault stands for the vault stored from an
 * earlier run, so tests that need that step anew build their own scopes over the same tree.
 */
#include "core/fs_scope.hpp"

#include <gtest/gtest.h>

#include "core/testing/fs_test_support.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeText;

// A home with a vault, the app's folder with its denied downloads, and a
// folder outside everything.
class FsScopeTest : public testing::Test {
protected:
    // The scope is built before the body creates the folders, so app and app/updates are resolved
    // while they do not exist yet. home/.local/share goes to the stored-vault rules as a base
    // folder.
    FsScopeTest()
        : scope({root / "app"}, {root / "app/updates"}, StoredVaultRules{root / "home", {root / "home/.local/share"}}) {
        fs::create_directories(root / "home/vault/sub");
        fs::create_directories(root / "home/vault/.git");
        fs::create_directories(root / "home/other");
        fs::create_directories(root / "home/vaultwork");
        fs::create_directories(root / "home/.local/share/keyrings");
        fs::create_directories(root / "app/updates");
        fs::create_directories(root / "outside");
        writeText(root / "outside/secret.txt", "x");
        writeText(root / "home/.bashrc", "x");
        writeText(root / "home/vault/note.md", "x");
        writeText(root / "home/other/note.md", "x");
        // Two links that lead out of the vault, one that stays inside it, and one in home to a
        // system folder. A check on the spelling alone would let the first two through.
        fs::create_directory_symlink(root / "outside", root / "home/vault/escape");
        fs::create_symlink(root / "outside/secret.txt", root / "home/vault/link.md");
        fs::create_symlink(root / "home/vault/note.md", root / "home/vault/inside-link.md");
        fs::create_directory_symlink("/etc", root / "home/etc-link");
    }

    // Joining with / does not normalise, so a ".." in `rel` reaches the scope as written.
    std::string p(const std::string& rel) const { return (root.path() / rel).string(); }
    bool reaches(const std::string& rel) const { return scope.resolve(p(rel)).has_value(); }
    // Offers first, as openVault refuses a folder that is neither open, offered nor stored. A
    // failed ASSERT leaves this helper only; the test that called it goes on.
    void open(const std::string& rel) {
        scope.offerVault(root / rel);
        ASSERT_TRUE(scope.openVault(p(rel))) << rel;
    }

    // Declared before `scope`, whose initialiser already uses the path.
    TempDir root;
    FsScope scope;
};

// escape/../vault/note.md shows why the order of steps matters: dropping ".." first gives
// home/vault/vault/note.md, inside the vault, while following escape first would lead to outside
// and then up to the root. The last case passes a length of 7 to keep the zero byte and the text
// after it.
TEST_F(FsScopeTest, DecidesOnTheResolvedPath) {
    open("home/vault");
    struct Case {
        std::string path;
        bool allowed;
    } cases[] = {
        {p("home/vault"), true},
        {p("home/vault/note.md"), true},
        {p("home/vault/new/deeper/file.md"), true},  // need not exist
        {p("home/vault/.git/config"), true},          // dot-folders of the vault are the vault's
        {p("home/vault/./note.md"), true},
        {p("home/vault/inside-link.md"), true},
        {p("home/vault/escape/../vault/note.md"), true},  // ".." is taken lexically first
        {p("app/storage.db"), true},
        {p("app/updates/../storage.db"), true},
        {p("home"), false},
        {p("home/.bashrc"), false},
        {p("home/.local/share/keyrings/login.keyring"), false},
        {p("home/other/note.md"), false},
        {p("home/vaultwork/x.md"), false},                  // a prefix of the name is not a parent
        {p("home/vault/../.bashrc"), false},                // ".." out of the vault
        {p("home/vault/sub/../../../outside/secret.txt"), false},
        {p("home/vault/nope/../../.bashrc"), false},        // ".." after a missing folder
        {p("home/vault/escape/secret.txt"), false},         // symlinked folder pointing outside
        {p("home/vault/link.md"), false},                   // symlinked file pointing outside
        {p("app/updates/folioray-9.9.9.deb"), false},       // denied inside a fixed folder
        {p("outside/secret.txt"), false},
        {"/etc/passwd", false},
        {"relative/path.md", false},
        {"", false},
        {std::string("/etc\0/x", 7), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scope.resolve(c.path).has_value(), c.allowed) << c.path;
        EXPECT_EQ(scope.resolveForWrite(c.path).has_value(), c.allowed) << "write " << c.path;
    }
    EXPECT_EQ(*scope.resolve(p("home/vault/inside-link.md")), root / "home/vault/note.md");
}

// Only the last component is exempt from following: link.md comes back as the link although its
// target is outside, but in escape/secret.txt the link is a parent folder, so it is followed and
// leads out.
TEST_F(FsScopeTest, CanKeepTheLastComponentToActOnALinkItself) {
    open("home/vault");
    auto kept = scope.resolve(p("home/vault/link.md"), false);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, root / "home/vault/link.md");
    EXPECT_FALSE(scope.resolve(p("home/vault/escape/secret.txt"), false).has_value());
}

TEST_F(FsScopeTest, NoVaultIsReachableUntilOneIsOpenedAndOpeningAnotherDropsIt) {
    EXPECT_FALSE(reaches("home/vault/note.md"));
    scope.offerVault(root / "home/vault");
    EXPECT_FALSE(reaches("home/vault/note.md"));  // offered is not opened
    open("home/vault");
    EXPECT_TRUE(reaches("home/vault/note.md"));
    open("home/other");
    EXPECT_TRUE(reaches("home/other/note.md"));
    EXPECT_FALSE(reaches("home/vault/note.md"));
    // The last vault's offer went with it.
    EXPECT_FALSE(scope.openVault(p("home/vault")));
    EXPECT_TRUE(reaches("app/storage.db"));
}

// Two calls succeed here without an offer, for different reasons: the first ask of the run names
// the stored vault, and the second names the vault already open. After that another folder needs
// an offer.
TEST_F(FsScopeTest, AVaultOpensWhenItIsOpenOfferedOrTheStoredOneAskedFirst) {
    // The stored vault: the first folder asked for in the run.
    auto opened = scope.openVault(p("home/vault/sub/.."));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened.value(), root / "home/vault");
    EXPECT_TRUE(scope.openVault(p("home/vault/")));  // the open one, again
    auto other = scope.openVault(p("home/other"));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().rfind("Vault non consentito: " + p("home/other"), 0), 0u) << other.error();
    EXPECT_FALSE(reaches("home/other/note.md"));
    scope.offerVault(root / "home/other/");
    EXPECT_TRUE(scope.openVault(p("home/other")));
    // The stored vault is not offered any more once another is open.
    EXPECT_FALSE(scope.openVault(p("home/vault")));
}

// An ask with nullopt succeeds with an empty value and counts as the run's first ask. The folder
// named next is therefore not taken for the stored vault and is refused.
TEST_F(FsScopeTest, NoStoredVaultClosesTheWayForLaterAsks) {
    EXPECT_EQ(scope.openVault(std::nullopt).value(), std::nullopt);
    EXPECT_FALSE(scope.openVault(p("home/vault")));
    EXPECT_FALSE(reaches("home/vault/note.md"));
}

TEST_F(FsScopeTest, TheStoredVaultMustBeAFolderTheUserCouldHavePicked) {
    writeText(root / "home/file.md", "x");
    struct Case {
        std::string path;
        std::string error;  // empty: opens
    } cases[] = {
        {p("home/vault"), ""},
        {p("outside"), ""},
        {p("home"), "è la cartella home o la contiene"},
        {p(""), "è la cartella home o la contiene"},
        {p("home/.local/share/keyrings"), "impostazioni e dati dei programmi"},
        {p("home/vault/.git"), "nascosta"},
        {p("home/etc-link"), "cartella di sistema"},
        {"/etc", "cartella di sistema"},
        {p("home/missing"), "Impossibile leggere la cartella " + p("home/missing") + ": file o cartella inesistente"},
        {p("home/file.md"), "Impossibile leggere la cartella " + p("home/file.md") + ": "},
        {"relative", "Percorso non valido"},
    };
    for (const auto& c : cases) {
        // A scope takes its stored vault from the first ask, so each case needs a new one.
        FsScope fresh({}, {}, StoredVaultRules{root / "home", {root / "home/.local/share"}});
        auto opened = fresh.openVault(c.path);
        if (c.error.empty()) {
            EXPECT_TRUE(opened) << c.path << ": " << opened.error();
            continue;
        }
        ASSERT_FALSE(opened) << c.path;
        EXPECT_NE(opened.error().find(c.error), std::string::npos) << c.path << ": " << opened.error();
        // Refused, yet picked in the dialog it opens: the user chose it.
        fresh.offerVault(c.path);
        // The rules bind the stored vault, not an offered one, so even /etc opens once offered.
        // The missing folder, the plain file and the relative path are left out here.
        if (c.path.front() == '/' && fs::is_directory(c.path)) {
            EXPECT_TRUE(fresh.openVault(c.path)) << c.path;
        }
    }
}

// The failed first ask still settles which folder is the stored one, so the same path opens
// without an offer once the folder exists.
TEST_F(FsScopeTest, AStoredVaultThatWasMissingOpensOnceItIsThere) {
    EXPECT_FALSE(scope.openVault(p("home/later")));
    fs::create_directories(root / "home/later");
    EXPECT_TRUE(scope.openVault(p("home/later")));
    EXPECT_TRUE(reaches("home/later/x.md"));
}

// Each new FsScope plays one run of the app, and the record file is what passes from one to the
// next. The fixture does not create its folder, config, so the first open has to.
TEST_F(FsScopeTest, OnlyTheRecordedVaultOpensFromStorageOnceTheHostKeepsARecord) {
    const fs::path record = root / "config/vault";
    const StoredVaultRules rules{root / "home", {root / "home/.local/share"}};
    {
        // No record yet: the stored vault's rules decide, and opening it writes the record.
        FsScope first({}, {}, rules);
        first.setVaultRecord(record);
        ASSERT_TRUE(first.openVault(p("home/vault")));
    }
    {
        // A script that rewrote the page's storage names another folder that passes the rules.
        FsScope next({}, {}, rules);
        next.setVaultRecord(record);
        auto refused = next.openVault(p("home/other"));
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().find("non è l'ultimo vault aperto"), std::string::npos) << refused.error();
    }
    {
        // The recorded one opens; one picked in the dialog opens and becomes the record.
        FsScope again({}, {}, rules);
        again.setVaultRecord(record);
        ASSERT_TRUE(again.openVault(p("home/vault/")));
        again.offerVault(root / "home/other");
        ASSERT_TRUE(again.openVault(p("home/other")));
    }
    // No offer here: home/other opens as the stored vault, which shows that the pick in the run
    // before replaced home/vault in the record.
    FsScope last({}, {}, rules);
    last.setVaultRecord(record);
    EXPECT_TRUE(last.openVault(p("home/other")));
}

TEST_F(FsScopeTest, ASaveDialogsFileIsWrittenOnceAndNeverRead) {
    open("home/vault");
    scope.allowOneWrite(root / "outside/export.html");
    scope.allowOneWrite(root / "app/updates/folioray-9.9.9.deb");
    EXPECT_FALSE(scope.resolve(p("outside/export.html")).has_value());
    // Grants are matched on the resolved path, so this other spelling finds the file and spends
    // its grant.
    EXPECT_TRUE(scope.resolveForWrite(p("outside/../outside/export.html")).has_value());
    EXPECT_FALSE(scope.resolveForWrite(p("outside/export.html")).has_value());
    EXPECT_FALSE(scope.resolveForWrite(p("app/updates/folioray-9.9.9.deb")).has_value());
    // Chosen inside the vault: the vault's rules, no leftover grant.
    scope.allowOneWrite(root / "home/vault/export.html");
    EXPECT_TRUE(scope.resolveForWrite(p("home/vault/export.html")).has_value());
    // With home/vault closed, a grant left over from the write above would still let its path
    // through.
    open("home/other");
    EXPECT_FALSE(scope.resolveForWrite(p("home/vault/export.html")).has_value());
}

// The denied folders are taken out of the vault as well as out of the fixed folders: app opens,
// but updates below it stays shut.
TEST_F(FsScopeTest, AVaultHoldingADeniedFolderStillLeavesItOut) {
    open("app");
    EXPECT_TRUE(reaches("app/storage.db"));
    EXPECT_FALSE(reaches("app/updates/folioray-9.9.9.deb"));
}

}  // namespace
}  // namespace folioray
