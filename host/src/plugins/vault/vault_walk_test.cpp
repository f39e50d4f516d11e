/*
 * Runs the vault walk over real folders in a temporary directory and checks what it meets, in
 * which order and where it ends. A recording visitor turns the callbacks into one list of strings,
 * so order and nesting are compared in a single equality. The tree is flattened into paths of the
 * same form and held against that list. Walks are also cut short by the visitor, by a folder whose
 * name is not UTF-8 and by the stop callback.
 */
#include "plugins/vault/vault_walk.hpp"

#include <gtest/gtest.h>

#include "core/testing/fs_test_support.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeText;

// Writes down what the walk meets; ends it at the note named `endAt`.
class Recorder final : public VaultVisitor {
public:
    explicit Recorder(fs::path root, std::string endAt = "") : root_(std::move(root)), endAt_(std::move(endAt)) {}

    void enterFolder(const std::string& name) override { seen.push_back("enter " + name); }
    void leaveFolder() override { seen.push_back("leave"); }
    bool note(const fs::path& disk, const std::string& name, bool isSymlink) override {
        EXPECT_EQ(disk.filename(), name);
        seen.push_back(disk.lexically_relative(root_).string() + (isSymlink ? " (link)" : ""));
        // With the default empty `endAt_` this stays true, since the walk skips empty names, so
        // the whole vault is visited.
        return name != endAt_;
    }

    std::vector<std::string> seen;

private:
    fs::path root_;
    std::string endAt_;
};

// The notes of a tree in its own order, as paths below the root.
void flatten(const std::vector<VaultNode>& nodes, const std::string& at, std::vector<std::string>& out) {
    for (const auto& n : nodes) {
        if (n.isDirectory) flatten(n.children, at + n.name + "/", out);
        else out.push_back(at + n.name + (n.isSymlink ? " (link)" : ""));
    }
}

class VaultWalkTest : public testing::Test {
protected:
    VaultWalkTest() {
        // `b.md` beside `B.md` needs a file system that tells case apart; on another the two would
        // be one file and the expected lists would not hold.
        for (const char* rel : {"b.md", "B.md", "a.txt", "\xC3\xA9.md", "Zeta/x.md", "alfa/z.md", "alfa/beta/y.md", "alfa/a.md",
                                "solo-immagini/i.png", ".nascosta/n.md", "dist/d.md", "alfa/node_modules/m.md"})
            writeText(root / rel, "x");
        fs::create_directories(root / "vuota");
        fs::create_symlink(root / "b.md", root / "link.md");
        // A link to a folder is not walked into, and `ponte` has no note extension, so it appears
        // in none of the expected lists, while `link.md` is kept as a note.
        fs::create_directory_symlink(root / "alfa", root / "ponte");
    }

    // Declared before `root`, whose initialiser uses it.
    TempDir dir;
    fs::path root = dir / "vault";
};

TEST_F(VaultWalkTest, VisitsFoldersThenNotesInByteOrderAtEachLevelAsTheTreeHoldsThem) {
    Recorder walk(root);
    ASSERT_TRUE(visitVault(root, walk));
    // Byte order puts `Zeta` (0x5A) before `alfa` (0x61), and the name starting with 0xC3 after
    // the ASCII ones.
    EXPECT_EQ(walk.seen, (std::vector<std::string>{
                             "enter Zeta", "Zeta/x.md", "leave",
                             "enter alfa", "enter beta", "alfa/beta/y.md", "leave", "alfa/a.md", "alfa/z.md", "leave",
                             "enter solo-immagini", "leave",
                             "enter vuota", "leave",
                             "B.md", "a.txt", "b.md", "link.md (link)", "\xC3\xA9.md",
                         }));

    // The tree is built by the same walk: the same notes in the same order,
    // without the folders that hold none.
    auto tree = walkVault(root);
    ASSERT_TRUE(tree) << tree.error();
    std::vector<std::string> notes, visited;
    flatten(tree.value(), "", notes);
    // Dropping the folder marks leaves the note paths, link suffix included, just as `flatten`
    // writes them.
    for (const auto& s : walk.seen)
        if (s.rfind("enter ", 0) != 0 && s != "leave") visited.push_back(s);
    EXPECT_EQ(notes, visited);
    std::vector<std::string> top;
    for (const auto& n : tree.value()) top.push_back(n.name);
    EXPECT_EQ(top, (std::vector<std::string>{"Zeta", "alfa", "B.md", "a.txt", "b.md", "link.md", "\xC3\xA9.md"}));
}

TEST_F(VaultWalkTest, TheVisitorEndsTheWalkAtANoteAndNothingAfterItIsListed) {
    // A folder later in the walk that would fail it is never reached.
    writeText(root / "zz/citt\xE0/n.md", "x");
    Recorder walk(root, "y.md");
    // Ending the walk counts as success. No "leave" follows `y.md`, because the walk returns
    // through `beta` and `alfa` without calling leaveFolder().
    ASSERT_TRUE(visitVault(root, walk));
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"enter Zeta", "Zeta/x.md", "leave", "enter alfa", "enter beta", "alfa/beta/y.md"}));

    Recorder whole(root);
    auto failed = visitVault(root, whole);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Impossibile leggere la cartella " + (root / "zz").string() + "/citt\xEF\xBF\xBD: file o cartella inesistente");
    // Every folder before it was visited first.
    ASSERT_GE(whole.seen.size(), 3u);
    // `zz` is entered before it is listed, so its "enter" is recorded although the listing then
    // fails, and no "leave" comes after it.
    EXPECT_EQ(std::vector<std::string>(whole.seen.end() - 3, whole.seen.end()), (std::vector<std::string>{"enter vuota", "leave", "enter zz"}));
}

TEST(VaultWalk, AWalkNobodyWaitsForEndsBetweenFolders) {
    TempDir dir;
    for (const char* rel : {"a/n.md", "b/n.md", "c/n.md"}) writeText(dir / "vault" / rel, "x");
    int asked = 0;
    // The answers are false for 1 and 2 and true for 3, so the walk ends before `b` is listed.
    auto stopped = walkVault(dir / "vault", [&] { return ++asked > 2; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "Elenco delle note interrotto");
    EXPECT_EQ(asked, 3);  // the root, a, then b: never c
    auto whole = walkVault(dir / "vault", [] { return false; });
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.value().size(), 3u);
}

}  // namespace
}  // namespace folioray
