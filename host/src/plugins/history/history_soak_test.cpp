/*
 * Kills a separate writer process at random steps, 36 times over one store, and after each kill
 * opens that store afresh to check what survived. The writer reports each step as one letter on a
 * pipe, which tells the test both when to kill and how many versions were recorded. That count
 * also gives the next writer its starting version, so each round continues on whatever the last
 * kill left.
 */
#include <csignal>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/testing/fs_test_support.hpp"
#include "plugins/history/history_store.hpp"
#include "plugins/history/soak_text.hpp"

extern char** environ;

namespace folioray {
namespace {

namespace fs = std::filesystem;

struct Killed {
    std::string told;  // what the writer said before the kill
};

// Starts the writer at version `first`, lets it reach the `steps`-th step
// it tells, and kills it with SIGKILL right there.
Killed runAndKill(const fs::path& root, long first, int steps) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The writer's stdout becomes the pipe, and it drops the read end, which only the test uses.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string firstArg = std::to_string(first);
    const std::string rootArg = root.string();
    char* argv[] = {const_cast<char*>(HISTORY_SOAK_WRITER), const_cast<char*>(rootArg.c_str()),
                    const_cast<char*>(firstArg.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, HISTORY_SOAK_WRITER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("posix_spawn");
    Killed killed;
    // The parent has closed its own write end, so once the writer is gone read returns 0 instead
    // of blocking; the second reading loop ends that way.
    char c;
    while (static_cast<int>(killed.told.size()) < steps && ::read(out[0], &c, 1) == 1) killed.told += c;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // What it said between our last read and the kill still counts.
    while (::read(out[0], &c, 1) == 1) killed.told += c;
    ::close(out[0]);
    // SIGKILL cannot be caught, so any other status means the writer returned by itself, as it
    // does when recording or pruning fails.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped on its own: " << killed.told;
    return killed;
}

TEST(HistorySoak, KilledAtAnyStepTheStoreStaysReadableAndHoldsEveryRecordedVersion) {
    testing_support::TempDir dir;
    const fs::path root = dir / "history";
    // A fixed seed repeats the same step counts from run to run, though the exact moment each
    // signal lands still varies.
    std::mt19937 random(20240611);
    long recorded = 0;
    std::set<std::string> cutShort;  // temporary files a kill left behind
    for (int kill = 0; kill < 36; ++kill) {
        const Killed killed = runAndKill(root, recorded, std::uniform_int_distribution<int>(1, 24)(random));
        // Versions count from 0, so the total of 'R' is also the next one to write. A kill between
        // the index commit and its 'R' makes the next writer record that version again, which the
        // store recognises by its hash.
        recorded += static_cast<long>(std::count(killed.told.begin(), killed.told.end(), 'R'));

        HistoryStore store(root);
        ASSERT_TRUE(store.load().ok());
        // load() skips an index it cannot parse without an error, so the files are counted here
        // and one is taken off for each live note found; a remainder means a skipped index.
        std::size_t indexes = 0;
        for (const auto& e : fs::directory_iterator(root / "notes"))
            if (!e.path().filename().string().starts_with(".")) ++indexes;
        std::size_t versions = 0;
        for (int n = 0; n < 3; ++n) {
            const HistoryNote* note = store.liveNote("/vault/nota-" + std::to_string(n) + ".md");
            if (!note) continue;
            --indexes;
            for (const auto& v : note->versions) {
                auto text = store.readVersion(note->id, v.n);  // decompressed and checked against its hash
                ASSERT_TRUE(text.ok()) << "kill " << kill << ": " << text.error();
                ++versions;
            }
        }
        EXPECT_EQ(indexes, 0u) << "kill " << kill << ": an index that does not parse";
        // An early kill can come before the first 'R', when there is no last version to look for.
        if (recorded > 0) {
            // The last version the writer called recorded is its note's newest.
            const SoakVersion last = soakVersion(recorded - 1);
            const HistoryNote* note = store.liveNote(last.path);
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(store.readVersion(note->id, note->versions.back().n).value(), last.text) << "kill " << kill;
        }
        // Leftovers stay until a prune clears them, so the same file may be seen after several
        // kills; the set counts it once.
        for (const auto& e : fs::directory_iterator(root / "objects"))
            if (e.path().filename().string().starts_with(".tmp-")) cutShort.insert(e.path().filename().string());
        ASSERT_GT(versions, 0u);
    }
    EXPECT_GT(recorded, 36);
    std::printf("history soak: 36 kills, %ld versions recorded, %d kills left a write cut short, store readable after each\n",
                recorded, static_cast<int>(cutShort.size()));
}

}  // namespace
}  // namespace folioray
