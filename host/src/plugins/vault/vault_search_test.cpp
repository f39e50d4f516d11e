#include "plugins/vault/vault_search.hpp"

#include <gtest/gtest.h>

#include "core/testing/fs_test_support.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeText;

// The page's side of one search; `onNote` runs as each note arrives.
class Events final : public EventSink {
public:
    void emit(std::string event, PageJson payload) override {
        EXPECT_EQ(event, "vault_search:s");
        const bool isNote = payload["kind"] == "note";
        got.push_back(std::move(payload));
        if (isNote && onNote) onNote();
    }
    std::vector<PageJson> got;
    std::function<void()> onNote;
};

struct Searched {
    std::vector<PageJson> events;
    int folderChecks = 0;  // how often the search asked whether to stop
};

Searched search(const fs::path& root, const std::string& query, bool stopAfterFirstNote) {
    FsScope scope({root});
    Events events;
    bool stop = false;
    if (stopAfterFirstNote) events.onNote = [&] { stop = true; };
    auto matcher = NoteMatcher::compile(SearchQuery{query});
    EXPECT_TRUE(matcher);
    SearchJob job{"s", root.string(), matcher.value(), {}};
    Searched out;
    runSearch(scope, events, job, root, [&] {
        ++out.folderChecks;
        return stop;
    });
    out.events = std::move(events.got);
    return out;
}

TEST(VaultSearch, TheFirstMatchIsSentBeforeTheWalkReachesTheFoldersAfterIt) {
    TempDir dir;
    const fs::path root = dir / "vault";
    writeText(root / "a/prima.md", "un ornitorinco\n");
    writeText(root / "a/seconda.md", "niente\n");
    // A later folder the walk cannot read: a search that listed the whole
    // vault first would fail before it sent anything.
    writeText(root / "b/citt\xE0/n.md", "ornitorinco\n");
    writeText(root / "b/dopo.md", "ornitorinco\n");

    auto whole = search(root, "ORNITORINCO", false);
    ASSERT_EQ(whole.events.size(), 2u);
    EXPECT_EQ(whole.events[0]["kind"], "note");
    EXPECT_EQ(whole.events[0]["path"], (root / "a/prima.md").string());
    EXPECT_EQ(whole.events[0]["lines"][0]["text"], "un ornitorinco");
    EXPECT_EQ(whole.events[1]["kind"], "error");
    EXPECT_EQ(whole.events[1]["message"], "Impossibile leggere la cartella " + (root / "b").string() + "/citt\xEF\xBF\xBD: file o cartella inesistente");

    // Stopped right after it, the search has still delivered that result,
    // and nothing after.
    auto stopped = search(root, "ornitorinco", true);
    ASSERT_EQ(stopped.events.size(), 1u);
    EXPECT_EQ(stopped.events[0]["path"], (root / "a/prima.md").string());
}

TEST(VaultSearch, AStoppedSearchEndsAtItsNextNoteOrFolder) {
    TempDir dir;
    const fs::path root = dir / "vault";
    for (int i = 0; i < 50; ++i) writeText(root / ("cartella-" + std::to_string(i)) / "n.md", "parola\n");
    auto stopped = search(root, "parola", true);
    ASSERT_EQ(stopped.events.size(), 1u);
    // Asked before the root, the first folder, its note, and once more.
    EXPECT_LE(stopped.folderChecks, 6);
    auto whole = search(root, "parola", false);
    ASSERT_EQ(whole.events.size(), 51u);
    EXPECT_EQ(whole.events.back()["kind"], "done");
    EXPECT_EQ(whole.events.back()["notes"], 50);
}

TEST(VaultSearch, FilesThatAreNotTextAreNotSearched) {
    TempDir dir;
    const fs::path root = dir / "vault";
    writeText(root / "nota.md", "una parola\n");
    // A NUL byte, bytes that are not UTF-8, and a NUL past the first block (still searched).
    writeText(root / "immagine.md", std::string("\x89PNG\r\n\x1A\n\0\0parola", 16));
    writeText(root / "vecchia.md", "citt\xE0 e parola\n");
    writeText(root / "lunga.md", std::string(2 * 1024 * 1024, 'a') + "\nparola" + std::string(1, '\0'));
    auto whole = search(root, "parola", false);
    ASSERT_FALSE(whole.events.empty());
    std::vector<std::string> paths;
    for (const auto& e : whole.events)
        if (e["kind"] == "note") paths.push_back(e["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{(root / "lunga.md").string(), (root / "nota.md").string()}));
    EXPECT_EQ(whole.events.back()["searched"], 2);
}

}  // namespace
}  // namespace folioray
