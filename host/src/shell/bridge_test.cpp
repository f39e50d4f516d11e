/*
 * Drives a real Bridge, registry and GLib main loop against a page that only records what it is
 * given. Tests send JSON through handleMessage or emit events directly, then turn the loop by
 * hand, since nothing is delivered until the queued flush runs. They cover refusals, the order of
 * events and answers, channel numbering and silence after detach, with worker threads where the
 * order must hold across threads.
 */
#include "shell/bridge.hpp"

#include <chrono>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

namespace folioray {
namespace {

using Json = PageJson;

// Records what the bridge hands to the page.
class RecordingPage : public PageConnection {
public:
    void deliver(const PageJson& batch) override {
        // Flattens the batches, so tests can index single deliveries whatever the way flush
        // grouped them.
        for (const auto& d : batch) deliveries.push_back(d);
    }
    std::vector<PageJson> deliveries;
};

// Like the app's own capability: dialog_confirm is left out on purpose.
PermissionSet testPermissions() {
    // dialog_open is allowed here but no test registers it, which lets a message pass the
    // permission check and fail in the registry.
    return PermissionSet({"event_listen", "event_unlisten", "event_emit", "fs_exists", "fs_remove", "run_prompt",
                          "updater_download_and_install", "dialog_open"});
}

class BridgeTest : public testing::Test {
protected:
    BridgeTest() : bridge(registry, testPermissions(), page) {}

    // Sends a message and runs the main loop until the answer arrives.
    CommandResult call(const std::string& message) {
        std::optional<CommandResult> result;
        bridge.handleMessage(message, [&](CommandResult r) {
            result = std::move(r);
            log.push_back("answer");
        });
        spinUntil([&] { return result.has_value(); });
        return *result;
    }
    CommandResult call(const std::string& cmd, const Json& args) { return call(Json{{"cmd", cmd}, {"args", args}}.dump()); }

    void spinUntil(const std::function<bool()>& done) {
        // The limit of 5 seconds turns an answer that never comes into a failed assertion instead
        // of an endless loop.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
        ASSERT_TRUE(done());
    }
    void drain() {
        // FALSE keeps each turn from blocking. The loop ends when a turn finds nothing ready, so
        // tasks posted by other tasks run too.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Returns the listener id the bridge assigned, which event_unlisten needs; handler is the
    // page's own number and comes back as the id of each delivery.
    std::uint32_t subscribe(const std::string& event, std::uint32_t handler) {
        auto r = call("event_listen", Json{{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}});
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
        return r.value().json().get<std::uint32_t>();
    }

    CommandRegistry registry;
    RecordingPage page;
    // Declared after registry and page because it is built from references to both and must be
    // destroyed before them.
    Bridge bridge;
    std::vector<std::string> log;
};

TEST_F(BridgeTest, RefusesWhatItCannotRun) {
    registry.add("fs_exists", [](const CommandArgs& a, Reply r) { r(a.get<std::string>("path")); });
    struct Case {
        std::string message;
        std::string expected;
    } cases[] = {
        {"not json", "Messaggio non valido"},
        {"[1,2]", "Messaggio non valido"},
        {R"({"args":{}})", "Messaggio non valido"},
        {R"({"cmd":7})", "Messaggio non valido"},
        {R"({"cmd":"dialog_confirm","args":{"message":"?"}})", "Comando dialog_confirm non consentito"},
        {R"({"cmd":"shell_execute","args":{}})", "Comando shell_execute non consentito"},
        {R"({"cmd":"fs_exists","args":{}})", "`path` non valido per il comando `fs_exists`"},
        {R"({"cmd":"fs_exists","args":{"path":1}})", "`path` non valido per il comando `fs_exists`"},
        {R"({"cmd":"fs_exists","args":[]})", "`fs_exists`"},
        {R"({"cmd":"dialog_open","args":{}})", "Comando sconosciuto: dialog_open"},
    };
    // The cases stop at successive gates: message shape, permission, registry, then arguments. An
    // unregistered shell_execute is refused for permission, so that check comes before the lookup.
    for (const auto& c : cases) {
        auto r = call(c.message);
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_NE(r.error().find(c.expected), std::string::npos) << c.message << " → " << r.error();
    }
    // A well-formed call succeeds, so the refusals above come from the messages and not from the
    // setup.
    EXPECT_TRUE(call("fs_exists", Json{{"path", "/x"}}).ok());
}

TEST_F(BridgeTest, EventsReachTheirListenersInOrderAndStopAfterUnlisten) {
    auto a = subscribe("prompt:delta:1", 11);
    subscribe("prompt:delta:1", 12);
    subscribe("prompt:done:1", 13);
    for (int i = 0; i < 3; ++i) bridge.emit("prompt:delta:1", Json{{"text", std::to_string(i)}});
    bridge.emit("prompt:done:1", Json{{"ok", true}});
    drain();
    // Three deltas for two listeners make six deliveries, and the done event is the seventh.
    // Listeners take turns within each event, so index 5 is text "2" for handler 12.
    ASSERT_EQ(page.deliveries.size(), 7u);
    EXPECT_EQ(page.deliveries[0]["id"], 11);
    EXPECT_EQ(page.deliveries[0]["payload"]["payload"]["text"], "0");
    EXPECT_EQ(page.deliveries[0]["payload"]["event"], "prompt:delta:1");
    EXPECT_EQ(page.deliveries[0]["payload"]["id"], a);
    EXPECT_EQ(page.deliveries[1]["id"], 12);
    EXPECT_EQ(page.deliveries[5]["payload"]["payload"]["text"], "2");
    EXPECT_EQ(page.deliveries[6]["id"], 13);

    ASSERT_TRUE(call("event_unlisten", Json{{"event", "prompt:delta:1"}, {"eventId", a}}).ok());
    page.deliveries.clear();
    // call has waited for the unlisten answer, so handler 11 is already gone and only handler 12
    // hears this event.
    bridge.emit("prompt:delta:1", Json{{"text", "x"}});
    drain();
    ASSERT_EQ(page.deliveries.size(), 1u);
    EXPECT_EQ(page.deliveries[0]["id"], 12);
}

TEST_F(BridgeTest, BadEventNamesAreRefusedOnListenAndDroppedOnEmit) {
    auto r = call("event_listen", Json{{"event", "prompt:delta:a b"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("`event`"), std::string::npos);
    subscribe("ok", 1);
    // emit has no reply to report a bad name through, so it drops the event. The subscription to
    // "ok" shows that a valid listener gets nothing from it either.
    bridge.emit("ok\"); alert(1); (\"", Json(1));
    bridge.emit("", Json(1));
    drain();
    EXPECT_TRUE(page.deliveries.empty());
}

TEST_F(BridgeTest, AnAnswerFollowsTheEventsEmittedBeforeItFromAWorker) {
    subscribe("prompt:delta:w", 5);
    subscribe("prompt:done:w", 6);
    std::thread worker;
    registry.add("run_prompt", [&](const CommandArgs&, Reply reply) {
        // reply is captured by value because the handler returns while the worker is still
        // running.
        worker = std::thread([this, reply] {
            for (int i = 0; i < 200; ++i) bridge.emit("prompt:delta:w", Json{{"text", std::to_string(i)}});
            bridge.emit("prompt:done:w", Json::object());
            reply(nullptr);
            reply(Error{"second answer is ignored"});
        });
    });
    std::optional<CommandResult> result;
    std::size_t deliveredWhenAnswered = 0;
    bridge.handleMessage(Json{{"cmd", "run_prompt"}, {"args", Json::object()}}.dump(), [&](CommandResult r) {
        // Counted inside the answer itself: 200 deltas and one done event make 201, all of which
        // must have reached the page by now.
        deliveredWhenAnswered = page.deliveries.size();
        result = std::move(r);
    });
    spinUntil([&] { return result.has_value(); });
    // The answer can arrive while the worker is still making its second reply, so the thread is
    // joined before the test goes on.
    worker.join();
    drain();
    EXPECT_TRUE(result->ok());
    EXPECT_EQ(deliveredWhenAnswered, 201u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(page.deliveries[i]["payload"]["payload"]["text"], std::to_string(i));
    EXPECT_EQ(page.deliveries[200]["id"], 6);
}

TEST_F(BridgeTest, ChannelMessagesAreNumberedInSendingOrder) {
    registry.add("updater_download_and_install", [this](const CommandArgs& args, Reply reply) {
        // This channel ends with the handler, but each queued message already carries its own id
        // and index.
        Channel channel = bridge.channelArg(args, "onEvent");
        channel.send(Json{{"event", "Started"}});
        channel.send(Json{{"event", "Finished"}});
        reply(nullptr);
    });
    ASSERT_TRUE(call("updater_download_and_install", Json{{"rid", 1}, {"onEvent", {{"__channel__", 9}}}}).ok());
    // No drain is needed: the answer sends the batch before it runs, so both messages are there
    // when call returns.
    ASSERT_EQ(page.deliveries.size(), 2u);
    EXPECT_EQ(page.deliveries[0].dump(), R"({"kind":"channel","id":9,"index":0,"message":{"event":"Started"}})");
    EXPECT_EQ(page.deliveries[1]["index"], 1);
    auto bad = call("updater_download_and_install", Json{{"rid", 1}, {"onEvent", "nope"}});
    EXPECT_FALSE(bad.ok());
}

TEST_F(BridgeTest, ChannelOpenedThroughTheCoreInterfaceSendsFromAWorker) {
    std::thread sender;
    registry.add("run_prompt", [this, &sender](const CommandArgs& args, Reply reply) {
        ChannelSender send = static_cast<ChannelOpener&>(bridge).openChannel(args, "onEvent");
        sender = std::thread([send, reply] {
            for (int i = 0; i < 3; ++i) send(Json{{"kind", "delta"}, {"text", std::to_string(i)}});
            reply(nullptr);
        });
    });
    ASSERT_TRUE(call("run_prompt", Json{{"onEvent", {{"__channel__", 4}}}}).ok());
    sender.join();
    ASSERT_EQ(page.deliveries.size(), 3u);
    EXPECT_EQ(page.deliveries[0].dump(), R"({"kind":"channel","id":4,"index":0,"message":{"kind":"delta","text":"0"}})");
    EXPECT_EQ(page.deliveries[2]["index"], 2);
    // A negative id, a bare number and a missing argument are all refused. openChannel throws
    // before a thread is started, so there is nothing to join.
    for (const Json& bad : {Json{{"onEvent", {{"__channel__", -1}}}}, Json{{"onEvent", 4}}, Json::object()}) {
        auto refused = call("run_prompt", bad);
        ASSERT_FALSE(refused.ok()) << bad.dump();
        EXPECT_NE(refused.error().find("onEvent"), std::string::npos) << refused.error();
    }
}

TEST_F(BridgeTest, PayloadKeysKeepTheirOrder) {
    subscribe("prompt:done:1", 3);
    PageJson stats;
    // The keys are not in alphabetical order, as durationMs would then come first, so a JSON type
    // that sorts its keys would fail this test.
    stats["inputTokens"] = 1;
    stats["outputTokens"] = 2;
    stats["durationMs"] = 3;
    stats["stopReason"] = nullptr;
    bridge.emit("prompt:done:1", stats);
    drain();
    ASSERT_EQ(page.deliveries.size(), 1u);
    EXPECT_EQ(page.deliveries[0]["payload"]["payload"].dump(),
              R"({"inputTokens":1,"outputTokens":2,"durationMs":3,"stopReason":null})");
}

TEST_F(BridgeTest, NothingReachesAPageThatWentAway) {
    subscribe("e", 1);
    bridge.emit("e", Json(1));
    // The loop has not turned since emit, so the event is still queued. detach drops it, and the
    // flush already posted finds no page.
    bridge.detach();
    drain();
    EXPECT_TRUE(page.deliveries.empty());
}

}  // namespace
}  // namespace folioray
