/*
 * Drives the history commands as the page would, through `call`, against a real store under a
 * temporary folder, and checks the JSON they answer. The fixture owns a hand-moved clock and can
 * replace the plugin over the same store, which stands for quitting and reopening the app. `save`
 * writes the file before it reports the save, because history_saved receives only a path. The
 * tests cover when a save becomes a version, refusals, moves and deletions, and pruning under a
 * small cap.
 */
#include "plugins/history/history_plugin.hpp"

#include <atomic>
#include <map>

#include <gtest/gtest.h>

#include "plugins/testing/plugin_test.hpp"

namespace folioray {
namespace {

using testing_support::writeText;

constexpr std::int64_t kInterval = 5 * 60 * 1000;

class HistoryPluginTest : public testkit::PluginTest {
protected:
    HistoryPluginTest() { start(); }

    // A run of the app: a fresh plugin over the same store.
    void start() {
        // The old plugin is destroyed before the new one is built, so two of them never work on
        // the same store at once.
        plugin.reset();
        plugin = registerHistoryPlugin(host, scope, HistoryConfig{dir / "data" / "history", kInterval, 100ull << 20, [this] { return clock.load(); }});
    }

    // A failed command is reported with its name and yields a null PageJson, so the test goes on
    // after the failure instead of stopping here.
    PageJson ok(const std::string& name, PageJson args) {
        auto r = call(name, std::move(args));
        EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error());
        return r.ok() ? r.value().json() : PageJson();
    }
    // Writes the note as a save would, then tells the history.
    PageJson save(const std::string& rel, const std::string& text) {
        writeText(vault(rel), text);
        return ok("history_saved", {{"path", vault(rel)}});
    }
    // Goes through the commands twice: the list gives the version numbers, newest first, then
    // history_read fetches each text, so one comparison checks both order and content.
    std::vector<std::string> texts(const std::string& rel) {
        auto list = ok("history_list", {{"path", vault(rel)}});
        std::vector<std::string> out;
        for (const auto& v : list["versions"])
            out.push_back(ok("history_read", {{"noteId", list["noteId"]}, {"n", v["n"]}})["text"].get<std::string>());
        return out;
    }

    // Atomic because the plugin does its work on the worker pool and may ask for the time there
    // while the test thread advances it.
    std::atomic<std::int64_t> clock{1'700'000'000'000};
};

TEST_F(HistoryPluginTest, SavesMakeAVersionAtTheFirstSaveOfARunAndAfterTheInterval) {
    struct Step {
        std::int64_t advance;
        bool newRun;
        const char* text;
        bool recorded;
    };
    // Measured from the start, the clock reads 0, 1000, 299000, 300000, 301000 and 302000 ms.
    // "quattro" falls exactly 300000 after "uno", so the interval counts as passed when it is
    // equal, not only when exceeded. "cinque" comes just 1000 after it and is kept only because
    // the run is new.
    const Step steps[] = {
        {0, false, "uno", true},               // first save of the run
        {1000, false, "due", false},           // within the interval
        {kInterval - 2000, false, "tre", false},
        {1000, false, "quattro", true},        // five minutes after the last version
        {1000, true, "cinque", true},          // first save of the next run
        {1000, false, "sei", false},
    };
    for (const auto& step : steps) {
        clock += step.advance;
        if (step.newRun) start();
        EXPECT_EQ(save("a.md", step.text)["recorded"], step.recorded) << step.text;
    }
    EXPECT_EQ(texts("a.md"), (std::vector<std::string>{"cinque", "quattro", "uno"}));
}

TEST_F(HistoryPluginTest, TheTextAboutToBeReplacedIsAlwaysKept) {
    save("a.md", "salvato");
    for (const char* reason : {"replace", "reload", "restore"})
        ok("history_snapshot", {{"path", vault("a.md")}, {"text", std::string("prima di ") + reason}, {"reason", reason}});
    // The same text again is not a new version.
    auto again = ok("history_snapshot", {{"path", vault("a.md")}, {"text", "prima di restore"}, {"reason", "replace"}});
    // The comparison is with the newest version's text; the different reason sent along does not
    // make it a new version.
    EXPECT_EQ(again["recorded"], false);
    EXPECT_EQ(texts("a.md"), (std::vector<std::string>{"prima di restore", "prima di reload", "prima di replace", "salvato"}));
    auto list = ok("history_list", {{"path", vault("a.md")}});
    EXPECT_EQ(list["versions"][0]["reason"], "restore");
    // The oldest entry came from history_saved, which takes no reason from the caller and files
    // the version under "session".
    EXPECT_EQ(list["versions"][3]["reason"], "session");
}

TEST_F(HistoryPluginTest, CallsOutsideTheScopeOrMisshapenAreRefused) {
    writeText(dir / "outside.md", "segreto");
    struct Refusal {
        const char* command;
        PageJson args;
        const char* says;
    };
    // Each error must contain `says`. The move starts inside the vault and ends outside, so both
    // ends have to be checked; history_keep gets the folder that holds the vault; the noteId is
    // well formed but belongs to no note.
    const Refusal refusals[] = {
        {"history_saved", {{"path", (dir / "outside.md").string()}}, "Percorso non consentito"},
        {"history_snapshot", {{"path", (dir / "outside.md").string()}, {"text", "x"}, {"reason", "replace"}}, "Percorso non consentito"},
        {"history_snapshot", {{"path", vault("a.md")}, {"text", "x"}, {"reason", "boh"}}, "reason"},
        {"history_keep", {{"path", dir.path().string()}}, "Percorso non consentito"},
        {"history_moved", {{"from", vault("a.md")}, {"to", (dir / "b.md").string()}}, "Percorso non consentito"},
        {"history_read", {{"noteId", "0123456789abcdef0123456789abcdef"}, {"n", 1}}, "Cronologia non trovata"},
        {"history_list", PageJson::object(), "path"},
    };
    for (const auto& r : refusals) {
        auto result = call(r.command, r.args);
        ASSERT_FALSE(result.ok()) << r.command;
        EXPECT_NE(result.error().find(r.says), std::string::npos) << r.command << ": " << result.error();
    }
}

TEST_F(HistoryPluginTest, ANoteThatIsNotTextIsNotKept) {
    // The explicit length of 8 keeps the zero byte and the five letters after it; without it the
    // literal would end at the zero.
    auto r = save("bin.md", std::string("\xff\xfe\x00rotto", 8));
    EXPECT_EQ(r["recorded"], false);
    EXPECT_EQ(ok("history_list", {{"path", vault("bin.md")}})["noteId"], nullptr);
}

TEST_F(HistoryPluginTest, RenamedMovedDeletedAndBroughtBack) {
    save("dir/a.md", "testo di a");
    // The id is the thread through this test: paths change with the file and then its folder,
    // while the same history must be found under each new one.
    const auto id = ok("history_list", {{"path", vault("dir/a.md")}})["noteId"];
    ok("history_moved", {{"from", vault("dir/a.md")}, {"to", vault("dir/b.md")}});
    ok("history_moved", {{"from", vault("dir")}, {"to", vault("altro")}});
    EXPECT_EQ(ok("history_list", {{"path", vault("altro/b.md")}})["noteId"], id);
    EXPECT_EQ(ok("history_list", {{"path", vault("dir/a.md")}})["noteId"], nullptr);

    ok("history_deleted", {{"path", vault("altro")}});
    EXPECT_EQ(ok("history_list", {{"path", vault("altro/b.md")}})["noteId"], nullptr);
    auto deleted = ok("history_deleted_list", {{"folder", vault()}});
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]["noteId"], id);
    EXPECT_EQ(deleted[0]["path"], vault("altro/b.md"));
    EXPECT_EQ(deleted[0]["versions"], 1);
    // A deleted note no longer answers to its path, but its versions stay reachable by noteId,
    // which is what bringing it back relies on.
    EXPECT_EQ(ok("history_list", {{"noteId", id}})["versions"].size(), 1u);

    ok("history_revive", {{"noteId", id}, {"path", vault("b.md")}});
    EXPECT_EQ(ok("history_list", {{"path", vault("b.md")}})["noteId"], id);
    EXPECT_TRUE(ok("history_deleted_list", {{"folder", vault()}}).empty());
}

TEST_F(HistoryPluginTest, BeforeAFolderIsDeletedEachOfItsNotesIsKeptAsItIsOnDisk) {
    writeText(vault("dir/a.md"), "mai salvata nell'app");
    writeText(vault("dir/sub/b.TXT"), "bi");
    writeText(vault("dir/img.png"), "png");
    writeText(vault("dir/.git/c.md"), "nascosta");
    save("dir/d.md", "già nella cronologia");
    // The two kept are a.md and sub/b.TXT, so the extension is matched whatever its case. The
    // image and the note under the hidden .git folder are passed over.
    EXPECT_EQ(ok("history_keep", {{"path", vault("dir")}})["kept"], 2);  // d.md holds that text already
    ok("history_deleted", {{"path", vault("dir")}});
    std::map<std::string, std::string> deleted;
    for (const auto& d : ok("history_deleted_list", {{"folder", vault()}})) {
        auto list = ok("history_list", {{"noteId", d["noteId"]}});
        deleted[d["path"].get<std::string>()] = list["versions"][0]["reason"].get<std::string>();
    }
    EXPECT_EQ(deleted, (std::map<std::string, std::string>{
                           {vault("dir/a.md"), "delete"}, {vault("dir/sub/b.TXT"), "delete"}, {vault("dir/d.md"), "session"}}));
}

TEST_F(HistoryPluginTest, OverTheSizeCapTheOldestVersionsArePrunedInTheBackground) {
    plugin.reset();
    // With an interval of 0 no save is held back by time, and the cap of 3000 bytes is small
    // enough for six versions to exceed it.
    plugin = registerHistoryPlugin(host, scope, HistoryConfig{dir / "data" / "history", 0, 3000, [this] { return clock.load(); }});
    // Texts that do not compress: each version takes its own kilobyte or so.
    auto noise = [](int seed) {
        std::string s;
        // The seed picks the starting point, so each text differs from the others; unsigned
        // arithmetic wraps by definition, which the generator needs.
        unsigned x = static_cast<unsigned>(seed) * 2654435761u + 1;
        for (int i = 0; i < 1200; ++i) {
            // Letters drawn from 26 carry about 4.7 bits each, so 1200 of them take some 705 bytes
            // at best, and six texts pass 4200.
            x = x * 1103515245u + 12345u;
            s += static_cast<char>('a' + (x >> 16) % 26);
        }
        return s;
    };
    for (int i = 0; i < 6; ++i) {
        // Each version gets its own time, so which one is oldest is never a tie.
        clock += 1000;
        save("a.md", noise(i));
    }
    plugin.reset();  // its queued pruning finishes first
    start();
    auto list = ok("history_list", {{"path", vault("a.md")}});
    ASSERT_GE(list["versions"].size(), 1u);
    EXPECT_LT(list["versions"].size(), 6u);
    EXPECT_EQ(texts("a.md").front(), noise(5));
}

}  // namespace
}  // namespace folioray
