/*
 * Drives the vault commands through the plugin test fixture against real files in a temporary
 * vault, and checks both the answers and what is left on disk. Commands that finish in one answer
 * are checked from the value of `call`; searches and link scans answer early, so their tests poll
 * the event log until a closing event arrives. A private trash folder is set up during static
 * initialisation, before any test can make GLib read its location.
 */
#include "plugins/vault/vault_plugin.hpp"

#include <map>
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "plugins/testing/plugin_test.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using Json = PageJson;
using testing_support::readText;
using testing_support::writeText;

// The desktop's trash lives under XDG_DATA_HOME; GLib reads it once, so it
// is set before any test runs.
const fs::path& trashHome() {
    // A function-local static makes the folder once, whichever caller comes first. mkdtemp writes
    // the final name over the X's, so it needs the string's own writable buffer.
    static const fs::path home = [] {
        std::string tmpl = (fs::temp_directory_path() / "folioray-trash-XXXXXX").string();
        fs::path made = ::mkdtemp(tmpl.data());
        ::setenv("XDG_DATA_HOME", made.c_str(), 1);
        return made;
    }();
    return home;
}
// Never read: its initialiser runs before main and so sets the variable ahead of all the tests.
const auto setTrashHomeFirst = trashHome();

class VaultPluginTest : public testkit::PluginTest {
protected:
    VaultPluginTest() { plugin = registerVaultPlugin(host, scope); }

    // The events of search `id`, once its "done" (or "error") has arrived.
    std::vector<Json> searchEvents(const std::string& id) {
        const std::string name = "vault_search:" + id;
        // Up to 3000 rounds of 10 ms, about 30 seconds. The list is rebuilt from the whole log
        // each round, and the first event whose kind is not "note" ends the wait.
        for (int i = 0; i < 3000; ++i) {
            std::vector<Json> mine;
            for (const auto& d : events.log())
                if (d.kind == testkit::Delivery::Kind::event && d.name == name) mine.push_back(d.payload);
            if (!mine.empty() && mine.back()["kind"] != "note") return mine;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "search " << id << " did not finish";
        return {};
    }
};

// The tree mixes what is listed with what is skipped. "c.MD" stays, so extensions match in any
// case, whereas "dist" is skipped and "Dist" kept, so folder names match exactly. "y" and "empty"
// hold no notes and vanish.
TEST_F(VaultPluginTest, ListsTheWholeTreeInOneAnswerByTheSkipRules) {
    for (const char* rel : {"a.md", "c.MD", "t.txt", "m.markdown", "image.png", ".nascosta.md", ".git/HEAD.md", "dist/b.md",
                            "sub/node_modules/p/r.md", "Dist/ok.md", "y/image.png", "p/q/deep.md"})
        writeText(dir / "vault" / rel, "x");
    fs::create_directories(dir / "vault/empty");
    fs::create_symlink(dir / "vault/a.md", dir / "vault/link.md");
    // A link back to the vault: following it would make the walk recurse into itself.
    fs::create_directory_symlink(dir / "vault", dir / "vault/loop");
    // A pipe with a note's name: opening it to read would block until some program wrote to it.
    ASSERT_EQ(::mkfifo((dir / "vault/pipe.md").c_str(), 0600), 0);

    auto listed = call("vault_list", {{"path", vault()}});
    ASSERT_TRUE(listed.ok()) << listed.error();
    // Names only, sorted here for comparison: the page orders the tree.
    std::function<std::vector<std::string>(const Json&, const std::string&)> flat = [&](const Json& nodes, const std::string& at) {
        std::vector<std::string> out;
        for (const auto& n : nodes) {
            const std::string path = at + n["name"].get<std::string>();
            if (n["isDirectory"]) {
                EXPECT_FALSE(n["children"].empty()) << path;
                for (auto& c : flat(n["children"], path + "/")) out.push_back(c);
            } else {
                EXPECT_FALSE(n.contains("children")) << path;
                out.push_back(path + (n["isSymlink"] ? " (link)" : ""));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(flat(listed.value().json(), ""),
              (std::vector<std::string>{"Dist/ok.md", "a.md", "c.MD", "link.md (link)", "m.markdown", "p/q/deep.md", "t.txt"}));
}

TEST_F(VaultPluginTest, AFolderThatCannotBeReadFailsTheListingAndNamesIt) {
    writeText(dir / "vault/nota.md", "x");
    auto notAFolder = call("vault_list", {{"path", vault("nota.md")}});
    ASSERT_FALSE(notAFolder.ok());
    // rfind from position 0 is a prefix test, so the system's reason after the folder name is left
    // open.
    EXPECT_EQ(notAFolder.error().rfind("Impossibile leggere la cartella " + vault("nota.md"), 0), 0u) << notAFolder.error();

    // Permissions do not stop root, so the folder below would be read and the expected failure
    // would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    writeText(dir / "vault/chiusa/n.md", "x");
    fs::permissions(dir / "vault/chiusa", fs::perms::none);
    auto listed = call("vault_list", {{"path", vault()}});
    // Restored before the assertion, which may leave the test early, so that no locked folder
    // stays behind.
    fs::permissions(dir / "vault/chiusa", fs::perms::owner_all);
    ASSERT_FALSE(listed.ok());
    EXPECT_NE(listed.error().find("chiusa"), std::string::npos) << listed.error();
}

TEST_F(VaultPluginTest, AFolderNamedInAnotherEncodingFailsTheListingByItsName) {
    writeText(dir / "vault/caff\xe8.md", "listed, as before");
    auto listed = call("vault_list", {{"path", vault()}});
    ASSERT_TRUE(listed.ok());
    // The byte 0xE8 is not valid UTF-8 on its own, yet the note still counts as one entry.
    EXPECT_EQ(listed.value().json().size(), 1u);

    writeText(dir / "vault/citt\xe0/nota.md", "unreachable from the page");
    auto failed = call("vault_list", {{"path", vault()}});
    ASSERT_FALSE(failed.ok());
    // U+FFFD, the bytes EF BF BD, stands in for the raw 0xE0. No folder with that substituted name
    // exists on disk, which fits the reason given.
    EXPECT_EQ(failed.error(), "Impossibile leggere la cartella " + vault() + "/citt\xEF\xBF\xBD: file o cartella inesistente");
}

TEST_F(VaultPluginTest, EveryPathIsCheckedAgainstTheScope) {
    writeText(dir / "fuori/n.md", "segreto");
    writeText(dir / "vault/n.md", "x");
    // Makes a path that is inside the vault by its text and outside it once the link is followed.
    fs::create_directory_symlink(dir / "fuori", dir / "vault/ponte");
    const std::string outside = (dir / "fuori").string();
    for (auto [name, args] : std::vector<std::pair<std::string, Json>>{
             {"vault_list", {{"path", outside}}},
             {"vault_list", {{"path", vault("ponte")}}},
             {"vault_rename", {{"from", vault("n.md")}, {"to", outside + "/n.md"}}},
             {"vault_rename", {{"from", outside + "/n.md"}, {"to", vault("m.md")}}},
             {"vault_rename", {{"from", vault("n.md")}, {"to", vault("ponte/n.md")}}},
             {"vault_trash", {{"path", outside + "/n.md"}}},
             {"vault_list", {{"path", "relativa"}}},
         }) {
        auto r = call(name, args);
        ASSERT_FALSE(r.ok()) << name << " " << args.dump();
        // The beginning shared by both refusals: "non valido" for the relative path and "non
        // consentito" for the ones outside.
        EXPECT_NE(r.error().find("Percorso non"), std::string::npos) << r.error();
    }
    EXPECT_EQ(readText(dir / "fuori/n.md"), "segreto");
    EXPECT_TRUE(fs::exists(dir / "vault/n.md"));

    // A search does not read through a link that leads outside either.
    fs::create_symlink(dir / "fuori/n.md", dir / "vault/ponte.md");
    ASSERT_TRUE(call("vault_search", {{"searchId", "s1"}, {"root", vault()}, {"query", "segreto"}}).ok());
    auto got = searchEvents("s1");
    // A single event means that no note matched and no error was sent: the linked file is passed
    // over quietly.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["kind"], "done");
    EXPECT_EQ(got[0]["notes"], 0);
}

TEST_F(VaultPluginTest, SearchSendsOneEventPerMatchingNoteThenDone) {
    // The query "citta" has to find "Città" and "ciTTà", so both accents and case are ignored by
    // default. The note in "dist" matches too but must not appear.
    writeText(dir / "vault/a.md", "nulla\nUna Città\n");
    writeText(dir / "vault/sub/b.md", "citta\nciTTà due\n");
    writeText(dir / "vault/sub/c.md", "altro\n");
    writeText(dir / "vault/dist/d.md", "citta\n");
    writeText(dir / "vault/aperta.md", "vecchio testo su disco\n");
    ASSERT_TRUE(call("vault_search", {{"searchId", "q-1"},
                                      {"root", vault() + "/"},
                                      {"query", "citta"},
                                      {"openNotes", Json::array({{{"path", vault() + "/aperta.md"}, {"text", "x\n\nla città nuova"}}})}})
                    .ok());
    auto got = searchEvents("q-1");
    ASSERT_EQ(got.size(), 4u);
    // Folders first, then names in byte order; aperta.md is searched as the editor holds it.
    EXPECT_EQ(got[0]["path"], vault() + "/sub/b.md");
    EXPECT_EQ(got[0]["lines"].size(), 2u);
    EXPECT_EQ(got[1]["path"], vault() + "/a.md");
    // Ranges count UTF-16 units from 0 with the end excluded: in "Una Città" the word starts at 4
    // and has five units, giving 9. Counted in UTF-8 bytes the end would be 10, as "à" takes two.
    EXPECT_EQ(got[1]["lines"][0]["ranges"].dump(), "[[4,9]]");
    EXPECT_EQ(got[2]["path"], vault() + "/aperta.md");
    // Lines count from 1 and columns from 0: the match is on the third line, after the three units
    // of "la ".
    EXPECT_EQ(got[2]["lines"][0]["line"], 3);
    EXPECT_EQ(got[2]["lines"][0]["column"], 3);
    EXPECT_EQ(got[2]["lines"][0]["text"], "la città nuova");
    EXPECT_EQ(got[3]["kind"], "done");
    EXPECT_EQ(got[3]["notes"], 3);
    // One line in a.md, two in sub/b.md and one in aperta.md. The four notes searched include
    // sub/c.md, which has no match, but not the one in "dist".
    EXPECT_EQ(got[3]["lines"], 4);
    EXPECT_EQ(got[3]["searched"], 4);
}

TEST_F(VaultPluginTest, ANewSearchStopsTheOneBefore) {
    // Enough notes that the first search should still be waiting or running when the second
    // arrives.
    for (int i = 0; i < 3000; ++i) writeText(dir / "vault" / ("n" + std::to_string(i) + ".md"), "parola comune\n");
    ASSERT_TRUE(call("vault_search", {{"searchId", "vecchia"}, {"root", vault()}, {"query", "comune"}}).ok());
    ASSERT_TRUE(call("vault_search", {{"searchId", "nuova"}, {"root", vault()}, {"query", "parola"}}).ok());
    auto newer = searchEvents("nuova");
    EXPECT_EQ(newer.back()["kind"], "done");
    EXPECT_EQ(newer.back()["notes"], 3000);
    // Leaves time for stray events of the old search, which would otherwise be logged after the
    // check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::size_t older = 0;
    bool olderDone = false;
    for (const auto& d : events.log())
        if (d.name == "vault_search:vecchia") ++older, olderDone = olderDone || d.payload["kind"] == "done";
    // A stopped search ends without "done", so the page cannot take its partial results for
    // complete ones.
    EXPECT_FALSE(olderDone);
    EXPECT_LT(older, 3000u);

    // An explicit cancel stops it as well; a bad pattern is refused at once.
    ASSERT_TRUE(call("vault_search", {{"searchId", "terza"}, {"root", vault()}, {"query", "parola"}}).ok());
    ASSERT_TRUE(call("vault_search_cancel", {{"searchId", "terza"}}).ok());
    // The unclosed group fails to compile, so the refusal is in the answer itself and there is no
    // event to wait for.
    auto bad = call("vault_search", {{"searchId", "quarta"}, {"root", vault()}, {"query", "(x"}, {"regex", true}});
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("Espressione regolare non valida"), std::string::npos);
    // The space is outside the characters allowed in an id, which becomes part of an event name.
    EXPECT_FALSE(call("vault_search", {{"searchId", "a b"}, {"root", vault()}, {"query", "x"}}).ok());
}

TEST_F(VaultPluginTest, ALinkScanSendsTheLinkLinesOfEveryNoteInBatchesThenDone) {
    for (int i = 0; i < 1200; ++i) writeText(dir / "vault/molte" / ("n" + std::to_string(i) + ".md"), "# N\n\nverso [[Indice]]\n");
    writeText(dir / "vault/senza.md", "nessun collegamento\n");
    writeText(dir / "vault/aperta.md", "vecchio [[Disco]]\n");
    writeText(dir / "fuori/n.md", "[[segreto]]\n");
    fs::create_directory_symlink(dir / "fuori", dir / "vault/ponte");
    ASSERT_TRUE(call("vault_links", {{"searchId", "l-1"},
                                     {"root", vault()},
                                     {"openNotes", Json::array({{{"path", vault() + "/aperta.md"}, {"text", "a\n[x](b.md)"}}})}})
                    .ok());
    std::vector<Json> got;
    // Polls like searchEvents, but here "notes" is the kind that means more may follow.
    for (int i = 0; i < 3000 && (got.empty() || got.back()["kind"] == "notes"); ++i) {
        got.clear();
        for (const auto& d : events.log())
            if (d.kind == testkit::Delivery::Kind::event && d.name == "vault_links:l-1") got.push_back(d.payload);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back()["kind"], "done");
    // The 1200 notes in "molte" plus senza.md and aperta.md; the note behind the link is not
    // counted.
    EXPECT_EQ(got.back()["notes"], 1202);
    std::map<std::string, Json> lines;
    // Stops one short of the end, as the last event is "done" and has no batch.
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_LE(got[i]["notes"].size(), 500u);
        for (const auto& n : got[i]["notes"]) lines[n["path"]] = n["lines"];
    }
    // 1201 notes with links at no more than 500 a batch need at least three batches, and "done"
    // makes four events.
    EXPECT_GT(got.size(), 3u);
    // One fewer than the notes scanned: senza.md has no link and is left out of the batches.
    EXPECT_EQ(lines.size(), 1201u);
    EXPECT_EQ(lines[vault() + "/molte/n7.md"].dump(), R"([{"line":3,"text":"verso [[Indice]]"}])");
    // The text held by the editor replaces the file, so the link written on disk is absent.
    EXPECT_EQ(lines[vault() + "/aperta.md"].dump(), R"j([{"line":2,"text":"[x](b.md)"}])j");
    EXPECT_EQ(lines.count(vault() + "/ponte/n.md"), 0u);

    auto outside = call("vault_links", {{"searchId", "l-2"}, {"root", (dir / "fuori").string()}});
    // The root is checked on the search thread, so the call succeeds and the refusal follows as an
    // event.
    EXPECT_TRUE(outside.ok());
}

// After each refusal the test reads the files again, since an error answer alone would not show
// that both contents survived.
TEST_F(VaultPluginTest, RenameAndMoveNeverReplaceAnExistingName) {
    writeText(dir / "vault/a.md", "A");
    writeText(dir / "vault/b.md", "B");
    writeText(dir / "vault/cartella/c.md", "C");

    auto refused = call("vault_rename", {{"from", vault("a.md")}, {"to", vault("b.md")}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Esiste già un elemento chiamato «b.md» in questa cartella");
    EXPECT_EQ(readText(dir / "vault/a.md"), "A");
    EXPECT_EQ(readText(dir / "vault/b.md"), "B");

    ASSERT_TRUE(call("vault_rename", {{"from", vault("a.md")}, {"to", vault("nuovo nome.md")}}).ok());
    EXPECT_EQ(readText(dir / "vault/nuovo nome.md"), "A");
    EXPECT_FALSE(fs::exists(dir / "vault/a.md"));

    ASSERT_TRUE(call("vault_rename", {{"from", vault("b.md")}, {"to", vault("cartella/b.md")}}).ok());
    EXPECT_EQ(readText(dir / "vault/cartella/b.md"), "B");

    // The target does not exist, so it is the containment test that refuses, not the one for taken
    // names.
    auto intoItself = call("vault_rename", {{"from", vault("cartella")}, {"to", vault("cartella/dentro")}});
    ASSERT_FALSE(intoItself.ok());
    EXPECT_NE(intoItself.error().find("dentro sé stessa"), std::string::npos);

    auto missing = call("vault_rename", {{"from", vault("nessuno.md")}, {"to", vault("x.md")}});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("Impossibile rinominare"), std::string::npos);

    writeText(dir / "vault/altra/c.md", "altro C");
    // Both folders hold a c.md with different text, so a merge or a replacement would show in the
    // content read below.
    auto folderTaken = call("vault_rename", {{"from", vault("altra")}, {"to", vault("cartella")}});
    ASSERT_FALSE(folderTaken.ok());
    EXPECT_EQ(readText(dir / "vault/cartella/c.md"), "C");
}

TEST_F(VaultPluginTest, TrashMovesANoteOrAFolderToTheDesktopTrash) {
    writeText(dir / "vault/via.md", "da buttare");
    writeText(dir / "vault/vecchia/n.md", "x");
    ASSERT_TRUE(call("vault_trash", {{"path", vault("via.md")}}).ok());
    // A folder goes in one call, with its contents.
    ASSERT_TRUE(call("vault_trash", {{"path", vault("vecchia")}}).ok());
    EXPECT_FALSE(fs::exists(dir / "vault/via.md"));
    EXPECT_FALSE(fs::exists(dir / "vault/vecchia"));
    // On another file system than the trash's, GIO trashes into the mount's
    // own .Trash-uid folder instead: look in both places.
    std::vector<fs::path> found;
    // Collects the names from whichever of the two places exists, so the checks below do not
    // depend on where the temporary folder is mounted.
    for (const fs::path& files : {trashHome() / "Trash/files", dir.path() / (".Trash-" + std::to_string(::getuid())) / "files"})
        if (fs::exists(files))
            for (const auto& e : fs::directory_iterator(files)) found.push_back(e.path().filename());
    EXPECT_NE(std::find(found.begin(), found.end(), "via.md"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "vecchia"), found.end());

    // The note has already gone, so the same path now gives the missing-entry error.
    auto missing = call("vault_trash", {{"path", vault("via.md")}});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("Impossibile spostare nel cestino"), std::string::npos);
}

}  // namespace
}  // namespace folioray
