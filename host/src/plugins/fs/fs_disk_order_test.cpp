// Disk work runs on the worker pool: slow workers are made through the
// pool's interface (test executors), the file system is the real one.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <optional>
#include <thread>

#include "core/testing/fs_test_support.hpp"
#include "core/testing/recording_event_sink.hpp"
#include "core/testing/test_executors.hpp"
#include "core/worker_pool.hpp"
#include "plugins/fs/fs_plugin.hpp"
#include "shell/bridge.hpp"

namespace folioray {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

// The answers of calls made without waiting, by label.
class Answers {
public:
    Reply replyFor(std::string label) { return sink_.replyFor(std::move(label)); }
    CommandResult wait(const std::string& label) {
        auto answer = sink_.waitForReply(label);
        if (!answer) throw std::runtime_error(label + " did not answer");
        return *answer;
    }
    bool arrived(const std::string& label) { return sink_.waitForReply(label, 0ms).has_value(); }
    std::vector<std::string> order() const {
        std::vector<std::string> labels;
        for (const auto& d : sink_.log()) labels.push_back(d.name);
        return labels;
    }

private:
    testkit::RecordingEventSink sink_;
};

std::string textOf(const CommandResult& r) {
    if (!r.ok()) return "error: " + r.error();
    if (!r.value().bytes()) return "not bytes";
    return std::string(r.value().bytes()->begin(), r.value().bytes()->end());
}

// Records what the bridge hands to the page.
class RecordingPage : public PageConnection {
public:
    void deliver(const PageJson& batch) override {
        for (const auto& d : batch) deliveries.push_back(d);
    }
    std::vector<PageJson> deliveries;
};

// Each test picks its executor through one of the start functions, sends labelled calls and then
// waits for the answers. The executors are built on `pool`, and the plugin keeps references to
// `scope` and the resource table, so each is declared after what it uses and goes before it.
class FsDiskOrder : public testing::Test {
protected:
    FsDiskOrder() : scope({dir.path()}) {}
    void TearDown() override {
        // Dropping the plugin drains its queue, so work held at a closed gate would block the
        // reset forever. A test that stops at a failed ASSERT gets here without having opened it.
        if (gate) gate->open();
        plugin.reset();  // drains its queue while the executors and the bridge are still there
    }

    void start(Executor& executor, EventSink& sink, ResourceTable& table) {
        host = std::make_unique<PluginHost>(PluginHost{registry, sink, table, executor});
        plugin = registerFsPlugin(*host, scope);
    }
    void start(Executor& executor) { start(executor, events, resources); }
    void startSlow(std::function<std::chrono::milliseconds(int)> pause) { start(slow.emplace(pool, std::move(pause))); }
    void startGated() { start(gate.emplace(pool)); }
    // Does not wait for queued work. A read whose path is idle is answered inside this call, on
    // the test's own thread.
    void send(const std::string& label, const std::string& command, PageJson args) {
        registry.dispatch(command, std::move(args), answers.replyFor(label));
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
    FsScope scope;
    WorkerPool pool;
    std::optional<testkit::SlowExecutor> slow;
    std::optional<testkit::GatedExecutor> gate;
    ResourceTable resources;
    CommandRegistry registry;
    testkit::RecordingEventSink events;
    Answers answers;
    RecordingPage page;
    std::unique_ptr<Bridge> bridge;
    std::unique_ptr<PluginHost> host;
    std::unique_ptr<Plugin> plugin;
};

// The saves share one key, so the queue runs them one after another whatever their pauses: the
// first gets 200 ms, the last (i = 19) 10 ms, and v19 must still win.
TEST_F(FsDiskOrder, LaterSavesOfANoteNeverLoseToEarlierOnes) {
    // The earliest writes are the slowest: run side by side, later ones would
    // land first and an older text would win.
    startSlow([](int i) { return std::chrono::milliseconds(std::max(0, 200 - 10 * i)); });
    constexpr int kSaves = 20;
    for (int i = 0; i < kSaves; ++i)
        send("save " + std::to_string(i), "fs_write_text_file", {{"path", path("nota.md")}, {"data", "v" + std::to_string(i)}});
    // The path is busy, so this read queues behind the saves; run at once, it would find an older
    // text or no file.
    send("read", "fs_read_text_file", {{"path", path("nota.md")}});

    EXPECT_EQ(textOf(answers.wait("read")), "v" + std::to_string(kSaves - 1));
    for (int i = 0; i < kSaves; ++i) EXPECT_TRUE(answers.wait("save " + std::to_string(i)).ok()) << i;
    EXPECT_EQ(readText(dir / "nota.md"), "v" + std::to_string(kSaves - 1));
    EXPECT_EQ(answers.order().back(), "read");
}

// Two commands are related when one path equals the other or lies inside it. That chains the
// mkdir, save, reads, listing and rename into one line, and the extra `./` in the first read
// changes nothing because keys are normalised first.
TEST_F(FsDiskOrder, WorkOnAPathWaitsForQueuedWorkOnItAndInsideIt) {
    startGated();
    writeText(dir / "altra.md", "altra");
    send("mkdir", "fs_mkdir", {{"path", path("cartella")}});
    send("save", "fs_write_text_file", {{"path", path("cartella/nota.md")}, {"data", "nuovo"}});
    // Sent before the save has reached the disk; each must see it.
    send("read", "fs_read_text_file", {{"path", path("cartella/./nota.md")}});
    send("exists", "fs_exists", {{"path", path("cartella/nota.md")}});
    send("list", "fs_read_dir", {{"path", path("cartella")}});
    // A rename carries two keys, the old path and the new one. The second is what makes the read
    // of `spostata/nota.md` wait: without it that read would run at once and find no file.
    send("rename", "fs_rename", {{"oldPath", path("cartella")}, {"newPath", path("spostata")}});
    send("read moved", "fs_read_text_file", {{"path", path("spostata/nota.md")}});
    // A note nothing queued touches opens at once.
    send("other", "fs_read_text_file", {{"path", path("altra.md")}});
    // True with the gate still closed, since this read ran inside `send` and never went to the
    // executor.
    EXPECT_TRUE(answers.arrived("other"));
    EXPECT_EQ(textOf(answers.wait("other")), "altra");
    for (const char* waiting : {"mkdir", "save", "read", "exists", "list", "rename", "read moved"})
        EXPECT_FALSE(answers.arrived(waiting)) << waiting;

    gate->open();
    EXPECT_TRUE(answers.wait("mkdir").ok());
    EXPECT_TRUE(answers.wait("save").ok());
    EXPECT_EQ(textOf(answers.wait("read")), "nuovo");
    EXPECT_EQ(answers.wait("exists").value().json(), true);
    // The listing has to run after the save and before the rename: earlier the folder is empty,
    // later it is gone.
    EXPECT_EQ(answers.wait("list").value().json().at(0).at("name"), "nota.md");
    EXPECT_TRUE(answers.wait("rename").ok());
    EXPECT_EQ(textOf(answers.wait("read moved")), "nuovo");
}

// Five saves of one path at 50 ms apiece take about 250 ms in turn, so the reset comes while saves
// are still queued and the drain in the destructor has to finish them.
TEST_F(FsDiskOrder, QueuedSavesReachTheDiskBeforeThePluginGoes) {
    startSlow([](int) { return 50ms; });
    for (int i = 0; i < 5; ++i)
        send("save " + std::to_string(i), "fs_write_text_file", {{"path", path("nota.md")}, {"data", "v" + std::to_string(i)}});
    send("other", "fs_write_text_file", {{"path", path("altra.md")}, {"data", "altra"}});
    plugin.reset();  // what the app does once the window has closed
    EXPECT_EQ(readText(dir / "nota.md"), "v4");
    EXPECT_EQ(readText(dir / "altra.md"), "altra");
    // The command stays registered but its weak state has expired, so it gets the closing refusal.
    // A missing file would have answered `false`, which counts as ok.
    EXPECT_FALSE(testkit::callAndWait(registry, "fs_exists", {{"path", path("nota.md")}}).ok());
}

TEST_F(FsDiskOrder, ThePageIsAnsweredWhileASaveWaitsOnTheDisk) {
    // The bridge is made before the plugin, which takes it as event sink and uses its resource
    // table.
    bridge = std::make_unique<Bridge>(registry, PermissionSet({"fs_write_text_file", "fs_read_text_file"}), page);
    start(gate.emplace(pool), *bridge, bridge->resources());
    writeText(dir / "altra.md", "altra");

    auto message = [](const std::string& cmd, PageJson args) { return PageJson{{"cmd", cmd}, {"args", args}}.dump(); };
    std::optional<CommandResult> saved, read;
    bridge->handleMessage(message("fs_write_text_file", {{"path", path("nota.md")}, {"data", "scritto"}}),
                         [&](CommandResult r) { saved = std::move(r); });
    bridge->handleMessage(message("fs_read_text_file", {{"path", path("altra.md")}}),
                         [&](CommandResult r) { read = std::move(r); });

    // The main loop turns (a timer fires, the other note's answer arrives)
    // while the save is held on its worker.
    bool ticked = false;
    // The timer fires only if the loop is free to turn, so a save that blocked the main thread
    // would leave `ticked` false.
    g_timeout_add(
        20,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &ticked);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!(ticked && read) && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(ticked);
    ASSERT_TRUE(read);
    EXPECT_EQ(textOf(*read), "altra");
    // Neither an answer nor a file yet: the gate holds the write itself, not just its reply.
    EXPECT_FALSE(saved);
    EXPECT_FALSE(std::filesystem::exists(dir / "nota.md"));

    gate->open();
    while (!saved && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->ok());
    EXPECT_EQ(readText(dir / "nota.md"), "scritto");
}

}  // namespace
}  // namespace folioray
