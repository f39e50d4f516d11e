/*
 * Runs the history store on a fresh temporary directory for each test, checking both its results
 * and the files it leaves under root(). A restart is played by building a second store on the same
 * root and calling load(), so it sees only what the first one put on disk. Times are passed in as
 * numbers, so ages depend on no real clock. Some tests plant damaged or stray files by hand and
 * spell out the objects/ and notes/ layout, so a change of layout must be made here too.
 */
#include "plugins/history/history_store.hpp"

#include <gtest/gtest.h>

#include "core/file_digest.hpp"
#include "core/testing/fs_test_support.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

constexpr std::int64_t kDay = 24LL * 3600 * 1000;
constexpr std::int64_t kT0 = 20000 * kDay;

// Counts at any depth, dot files included, so a leftover temporary shows up in the total. The
// iterator throws when `dir` does not exist, so something must have been recorded first.
std::size_t filesUnder(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) ++n;
    return n;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    // Nothing in the fixture creates this folder: a store starts from a root that does not exist
    // yet.
    fs::path root() const { return dir / "history"; }
    // Gives back the note's id, or an empty string once the failure is reported. gtest's ASSERT_
    // macros need a void function, so a failed record does not stop the test here.
    std::string record(HistoryStore& store, const std::string& path, const std::string& text, std::int64_t at = kT0) {
        auto r = store.record(path, text, "save", at);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
        return r.ok() ? r.value().noteId : "";
    }
    TempDir dir;
};

TEST_F(HistoryStoreTest, VersionsComeBackWholeAfterARestart) {
    const std::string text = "# Città\n\nè 😀 — ünïcode\n";
    std::string id;
    {
        HistoryStore store(root());
        id = record(store, "/v/a.md", text);
        record(store, "/v/a.md", text + "altro\n", kT0 + 1);
    }
    HistoryStore reopened(root());
    ASSERT_TRUE(reopened.load().ok());
    const HistoryNote* note = reopened.liveNote("/v/a.md");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->id, id);
    ASSERT_EQ(note->versions.size(), 2u);
    EXPECT_EQ(note->versions[0].chars, 23);  // code points, not bytes
    EXPECT_EQ(note->versions[0].bytes, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(reopened.readVersion(id, 1).value(), text);
    EXPECT_EQ(reopened.readVersion(id, 2).value(), text + "altro\n");
    // The text is 32 bytes, so `stored` must stay below 48. Compression can make so short a text
    // longer, and the 16 bytes leave room for that.
    EXPECT_LT(note->versions[0].stored, static_cast<std::uint64_t>(text.size()) + 16);
}

TEST_F(HistoryStoreTest, IdenticalTextsAreStoredOnce) {
    HistoryStore store(root());
    const std::string text(200000, 'x');
    record(store, "/v/a.md", text);
    auto again = store.record("/v/a.md", text, "save", kT0 + 1);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value().added);  // the newest version is that text already
    record(store, "/v/b.md", text);     // another note, the same object
    EXPECT_EQ(filesUnder(root() / "objects"), 1u);
    EXPECT_EQ(store.liveNote("/v/a.md")->versions.size(), 1u);
    // Two notes name the same object, yet its size enters the sum once.
    EXPECT_EQ(store.storedBytes(), store.liveNote("/v/b.md")->versions[0].stored);
}

TEST_F(HistoryStoreTest, HistoryFollowsRenamesAndMovesOfNotesAndFolders) {
    HistoryStore store(root());
    const std::string a = record(store, "/v/a.md", "a");
    const std::string inner = record(store, "/v/dir/x.md", "x");
    const std::string sibling = record(store, "/v/dir2/y.md", "y");
    ASSERT_EQ(store.moved("/v/a.md", "/v/b.md").value(), 1);
    // "/v/dir2" begins with the same characters as "/v/dir", so a plain prefix match would return
    // 2 and carry the sibling along.
    ASSERT_EQ(store.moved("/v/dir", "/v/sub/dir").value(), 1);  // not /v/dir2
    EXPECT_EQ(store.liveNote("/v/a.md"), nullptr);
    EXPECT_EQ(store.liveNote("/v/b.md")->id, a);
    EXPECT_EQ(store.liveNote("/v/sub/dir/x.md")->id, inner);
    EXPECT_EQ(store.liveNote("/v/dir2/y.md")->id, sibling);
    // The new paths must have reached the index files, not just the store's memory.
    HistoryStore reopened(root());
    ASSERT_TRUE(reopened.load().ok());
    EXPECT_EQ(reopened.liveNote("/v/sub/dir/x.md")->id, inner);
}

TEST_F(HistoryStoreTest, DeletedNotesKeepTheirHistoryAndComeBack) {
    HistoryStore store(root());
    const std::string a = record(store, "/v/dir/a.md", "a");
    record(store, "/v/dir/b.md", "b");
    record(store, "/v/c.md", "c");
    // Deleting the folder marks both notes below it, hence 2, while /v/c.md stays live.
    ASSERT_EQ(store.deleted("/v/dir", kT0 + 5).value(), 2);
    EXPECT_EQ(store.liveNote("/v/dir/a.md"), nullptr);
    EXPECT_EQ(store.deletedUnder("/v").size(), 2u);
    EXPECT_EQ(store.deletedUnder("/elsewhere").size(), 0u);
    // A new note on the deleted one's path starts a history of its own.
    const std::string fresh = record(store, "/v/dir/a.md", "nuova");
    EXPECT_NE(fresh, a);
    // The fresh note now holds the old path, so the deleted one comes back under another. That
    // leaves b.md as the one deleted note below /v.
    ASSERT_TRUE(store.revive(a, "/v/dir/a (ripristinata).md").ok());
    EXPECT_EQ(store.liveNote("/v/dir/a (ripristinata).md")->id, a);
    EXPECT_EQ(store.readVersion(a, 1).value(), "a");
    EXPECT_EQ(store.deletedUnder("/v").size(), 1u);
}

TEST_F(HistoryStoreTest, ADamagedVersionIsRefusedNotReturned) {
    HistoryStore store(root());
    const std::string id = record(store, "/v/a.md", "testo originale della nota");
    const std::string hash = store.liveNote("/v/a.md")->versions[0].hash;
    const fs::path object = root() / "objects" / hash.substr(0, 2) / hash;
    std::string data = readText(object);
    // First the object cut to half its compressed bytes, then bytes that are no brotli stream.
    // Both must end in the same error, never in partial text.
    for (const auto& damaged : {data.substr(0, data.size() / 2), std::string("non brotli")}) {
        writeText(object, damaged);
        auto read = store.readVersion(id, 1);
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().find("Versione danneggiata"), std::string::npos) << read.error();
    }
}

TEST_F(HistoryStoreTest, AnUnreadableIndexLeavesTheOthersReadable) {
    {
        HistoryStore store(root());
        record(store, "/v/a.md", "a");
    }
    // Truncated JSON under the name of an index, then the kind of temporary an interrupted write
    // leaves. load() must succeed in spite of both.
    writeText(root() / "notes" / "0123456789abcdef0123456789abcdef.json", "{\"id\": tronc");
    writeText(root() / "notes" / ".temporaneo.json.Ab12Cd", "{");
    HistoryStore reopened(root());
    ASSERT_TRUE(reopened.load().ok());
    EXPECT_NE(reopened.liveNote("/v/a.md"), nullptr);
}

TEST_F(HistoryStoreTest, PruneDropsExpiredVersionsAndWhatNothingNames) {
    HistoryStore store(root());
    const std::string id = record(store, "/v/a.md", "vecchia", kT0);
    record(store, "/v/a.md", "recente", kT0 + 40 * kDay);
    record(store, "/v/gone.md", "sparita", kT0);
    writeText(root() / "objects" / ".tmp-AbCdEf", "mezza");                 // a write cut short
    writeText(root() / "objects" / "ff" / std::string(64, 'f'), "orfano");  // unnamed object
    // At this moment "vecchia" and "sparita" are 40 days and 1 ms old, past the 30-day limit, and
    // "recente" is 1 ms old. The cap is far above the total, so age alone decides.
    auto pruned = store.prune(kT0 + 40 * kDay + 1, 100ull << 20);
    ASSERT_TRUE(pruned.ok());
    EXPECT_EQ(pruned.value().versions, 2);
    // The cut-short temporary goes too but is not counted, as the file total at the end shows.
    EXPECT_EQ(pruned.value().objects, 3);  // two expired texts and the orphan
    EXPECT_EQ(store.liveNote("/v/gone.md"), nullptr);
    EXPECT_EQ(store.liveNote("/v/a.md")->versions.size(), 1u);
    // Pruning version 1 does not renumber the survivor, which is still read as 2.
    EXPECT_EQ(store.readVersion(id, 2).value(), "recente");
    EXPECT_EQ(filesUnder(root()), 2u);  // one index, one object
}

}  // namespace
}  // namespace folioray
