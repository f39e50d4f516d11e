/*
 * Drives the updater's commands through the bridge with JSON messages, as a page would, and checks
 * the answers, the channel events and the files left in the download folder. The fixture signs a
 * package and publishes it on a local feed; a test then checks for the offer, takes its `rid` and
 * passes it to the download, install or cancel command. Steps run on a worker pool while the test
 * thread turns the GLib main loop, so a test has to keep iterating that loop to see answers and
 * progress. The tests that install a package need root and are skipped without it.
 */
#include "plugins/updater/updater_plugin.hpp"

#include <chrono>
#include <functional>
#include <memory>

#include <glib.h>
#include <gtest/gtest.h>

#include "core/http_client.hpp"
#include "core/worker_pool.hpp"
#include "plugins/updater/deb_package_installer.hpp"
#include "plugins/updater/testing/update_feed.hpp"
#include "plugins/updater/update_platform.hpp"

namespace folioray {
namespace {

using namespace testkit;
using Json = PageJson;

// Goes into the plugin's configuration, the manifest and the signed release comment alike, so the
// published entry is the one the plugin looks for.
const std::string kPlatform(currentUpdatePlatform());

// Flattens the batches the bridge delivers into one list in arrival order, so a test can look back
// over a whole download however its events were grouped.
class RecordingPage : public PageConnection {
public:
    void deliver(const PageJson& batch) override {
        for (const auto& d : batch) deliveries.push_back(d);
    }
    std::vector<PageJson> deliveries;
};

// What the app's window grants of the bridge, for the updater.
PermissionSet updaterPermissions() {
    // `resource_close` is not one of the plugin's own commands; it is granted because offers and
    // downloaded packages are released through it.
    return PermissionSet({"resource_close", "updater_check", "updater_download", "updater_install",
                          "updater_download_and_install", "updater_cancel"});
}

// The updater's commands as the page calls them, through the real bridge,
// against a loopback feed.
class UpdaterPluginTest : public testing::Test {
protected:
    // The plugin starts in the body, not in the initializer list, because registering it uses
    // `host`, `feed`, `signer` and `downloads`, which must all be constructed by then.
    UpdaterPluginTest() : bridge(registry, updaterPermissions(), page) { startPlugin(kDefaultUpdateStallLimit); }

    void startPlugin(std::chrono::seconds stallLimit) {
        // Destroys the running plugin before the next one is registered; a plain assignment would
        // build the new one first and have both alive for a moment. The destructor waits for the
        // old plugin's steps to end.
        plugin.reset();
        // The running version is 0.2.0, so publishing 0.2.0 yields no offer and publishing 0.3.0
        // yields one.
        plugin = registerUpdaterPlugin(host, bridge,
                                       UpdaterConfig{feed.url("/latest.json"), signer.publicKeyLine(), "0.2.0",
                                                     kPlatform, downloads.path(), stallLimit},
                                       std::make_unique<DebPackageInstaller>());
    }

    // Runs the main loop until `done`, at most `limit`; whether it came.
    bool until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
        // Asks once more, so a condition that became true just as the time ran out still counts.
        // `done` is therefore called again after it has succeeded and must bear repetition.
        return done();
    }

    // Sends a call and leaves its answer in the returned slot when it comes.
    std::shared_ptr<std::optional<CommandResult>> send(const std::string& cmd, const Json& args) {
        // Shared with the reply callback, so the slot outlives whichever of the two goes first and
        // an answer that comes late still has somewhere to land.
        auto slot = std::make_shared<std::optional<CommandResult>>();
        bridge.handleMessage(Json{{"cmd", cmd}, {"args", args}}.dump(), [slot](CommandResult r) { *slot = std::move(r); });
        return slot;
    }

    CommandResult call(const std::string& cmd, const Json& args = Json::object()) {
        std::optional<CommandResult> result;
        bridge.handleMessage(Json{{"cmd", cmd}, {"args", args}}.dump(), [&](CommandResult r) { result = std::move(r); });
        // The loop iterates without blocking, so the deadline is looked at even when no event ever
        // arrives. Channel events that become due meanwhile are delivered too, which is why tests
        // can read them right after the call.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!result && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
        // EXPECT and not ASSERT, which can only be used in functions returning void. The error
        // returned in place of the answer makes the caller's own `ok()` check fail as well.
        EXPECT_TRUE(result) << cmd << " was never answered";
        return result ? std::move(*result) : CommandResult(Error{"(no answer)"});
    }

    // The JSON value of a call that must succeed.
    Json valueOf(const std::string& cmd, const Json& args = Json::object()) {
        auto result = call(cmd, args);
        EXPECT_TRUE(result.ok()) << cmd << " → " << (result.ok() ? "" : result.error());
        return result.ok() ? result.value().json() : Json();
    }

    // Signs exactly the bytes in `package`. A test that wants the feed to misbehave replaces the
    // `/pkg.deb` route afterwards, which leaves the manifest and its signature as they were.
    void publish(const std::string& version, const std::string& package) {
        feed.serveBody("/pkg.deb", package);
        feed.serveBody("/latest.json",
                       manifestJson(version, kPlatform, feed.url("/pkg.deb"),
                                    signer.sign(package, releaseComment(version, kPlatform)), "Riga uno\nRiga due"),
                       "application/json");
    }

    // The channel messages delivered so far, in index order.
    std::vector<PageJson> channelMessages(int channel) {
        std::vector<PageJson> out;
        for (const auto& d : page.deliveries) {
            if (d["kind"] != "channel" || d["id"] != channel) continue;
            // `out.size()` is the number of messages already collected, so the indexes must run 0,
            // 1, 2 without a gap or repeat: the third message of a channel has to carry index 2.
            EXPECT_EQ(d["index"], out.size());
            out.push_back(d["message"]);
        }
        return out;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // plugin goes first and waits for its steps while the pool, bridge, page, download folder and
    // feed they use still exist.
    TestSigner signer;
    UpdateFeed feed;
    TempDir downloads;
    WorkerPool pool;
    CommandRegistry registry;
    RecordingPage page;
    Bridge bridge;
    // The plugin stores its offers and packages in the bridge's own resource table, so a `rid`
    // from an answer can be looked up through `bridge.resources()`.
    PluginHost host{registry, bridge, bridge.resources(), pool};
    std::unique_ptr<Plugin> plugin;
};

TEST_F(UpdaterPluginTest, CheckDescribesTheOfferOrAnswersNull) {
    publish("0.2.0", "same");
    auto none = call("updater_check");
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_TRUE(none.value().json().is_null());

    publish("0.3.0", "newer");
    auto offer = call("updater_check");
    ASSERT_TRUE(offer.ok()) << offer.error();
    const auto& v = offer.value().json();
    std::vector<std::string> keys;
    for (const auto& [key, _] : v.items()) keys.push_back(key);
    // Compares the order too: the page's JSON keeps keys as they were inserted, where a sorted
    // object would start with `body`.
    EXPECT_EQ(keys, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body", "rawJson"}));
    EXPECT_EQ(v["currentVersion"], "0.2.0");
    EXPECT_EQ(v["version"], "0.3.0");
    EXPECT_EQ(v["date"], "2025-03-01T10:00:00Z");
    EXPECT_EQ(v["body"], "Riga uno\nRiga due");
    EXPECT_EQ(v["rawJson"]["platforms"][kPlatform]["url"], feed.url("/pkg.deb"));
    // Looked up as the base class, since the plugin's own resource types are private to its source
    // file.
    EXPECT_TRUE(bridge.resources().get<Resource>(v["rid"].get<std::uint32_t>()));
}

TEST_F(UpdaterPluginTest, DownloadAndInstallReportsProgressOnTheChannelThenInstalls) {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    const std::string name = "folioray-plugin-test-" + std::to_string(::getpid());
    const std::string deb = buildTestDeb(name, "0.3.0");
    publish("0.3.0", deb);
    const auto rid = valueOf("updater_check")["rid"];

    auto done = call("updater_download_and_install", Json{{"rid", rid}, {"onEvent", {{"__channel__", 4}}}});
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_TRUE(done.value().json().is_null());
    EXPECT_TRUE(debInstalled(name));
    purgeDeb(name);

    const auto messages = channelMessages(4);
    // The least a complete download sends: Started, one Progress and Finished.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front().dump(), R"({"event":"Started","data":{"contentLength":)" + std::to_string(deb.size()) + "}}");
    EXPECT_EQ(messages.back().dump(), R"({"event":"Finished"})");
    std::uint64_t received = 0;
    // Leaves out the first and last message: with five messages it visits 1, 2 and 3. The chunk
    // lengths must add up to the package size, so a lost or doubled event shows.
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i]["event"], "Progress");
        received += messages[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, deb.size());
    EXPECT_TRUE(downloads.list().empty()) << "the installed package is not kept";
}

TEST_F(UpdaterPluginTest, DownloadThenInstallAsTwoStepsAndCloseTheResources) {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    const std::string name = "folioray-plugin-steps-" + std::to_string(::getpid());
    publish("0.3.0", buildTestDeb(name, "0.3.0"));
    const auto updateRid = valueOf("updater_check")["rid"];
    auto bytes = call("updater_download", Json{{"rid", updateRid}, {"onEvent", {{"__channel__", 5}}}});
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    const auto bytesRid = bytes.value().json();
    // The answer is only a `rid`; the package resource behind it keeps the file on disk until it
    // is closed.
    EXPECT_EQ(downloads.list(), std::vector<std::string>{"folioray-0.3.0.deb"});
    EXPECT_FALSE(debInstalled(name)) << "downloading installs nothing";

    auto installed = call("updater_install", Json{{"updateRid", updateRid}, {"bytesRid", bytesRid}});
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_TRUE(debInstalled(name));
    purgeDeb(name);

    ASSERT_TRUE(call("resource_close", Json{{"rid", bytesRid}}).ok());
    EXPECT_TRUE(downloads.list().empty());
    ASSERT_TRUE(call("resource_close", Json{{"rid", updateRid}}).ok());
    auto closed = call("updater_download_and_install", Json{{"rid", updateRid}, {"onEvent", {{"__channel__", 6}}}});
    // The offer is looked up before a download begins, so a closed `rid` is refused without
    // contacting the feed.
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error(), "Aggiornamento sconosciuto o già chiuso (rid " + updateRid.dump() + ")");
}

TEST_F(UpdaterPluginTest, ATamperedPackageIsRefusedAndNothingIsInstalled) {
    const std::string name = "folioray-plugin-tampered-" + std::to_string(::getpid());
    const std::string deb = buildTestDeb(name, "0.3.0");
    publish("0.3.0", deb);
    std::string tampered = deb;
    // Flips one bit and keeps the length, so the transfer itself completes as announced and only
    // the signature check can object. That happens before the install step, so this test needs no
    // root.
    tampered[tampered.size() / 2] ^= 0x20;
    feed.serveBody("/pkg.deb", tampered);
    const auto rid = valueOf("updater_check")["rid"];

    auto refused = call("updater_download_and_install", Json{{"rid", rid}, {"onEvent", {{"__channel__", 7}}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma");
    EXPECT_FALSE(debInstalled(name));
    EXPECT_TRUE(downloads.list().empty());
}

// A slow feed: the package in small pieces, far longer in all than a test
// waits, so that only a cancel or a stall can end it.
FeedRoute slowPackage(const std::string& package) {
    // Sent in 512-byte pieces 50 ms apart, a package of 400000 bytes takes about 782 pieces, or
    // some 39 seconds.
    return FeedRoute{plainResponse(200, package), SIZE_MAX, false, 512, std::chrono::milliseconds(50)};
}

TEST_F(UpdaterPluginTest, CancelEndsTheTransferRemovesThePartialFileAndKeepsTheOffer) {
    const std::string package(400000, 'c');
    publish("0.3.0", package);
    feed.serve("/pkg.deb", slowPackage(package));
    const auto rid = valueOf("updater_check")["rid"];

    // Sent without waiting for the answer, because the cancel has to arrive while this download is
    // still running.
    auto download = send("updater_download_and_install", Json{{"rid", rid}, {"onEvent", {{"__channel__", 9}}}});
    // Started and at least two Progress events: a chunk is reported only after it was stored, so
    // the partial file must exist by now.
    ASSERT_TRUE(until([&] { return channelMessages(9).size() >= 3; })) << "the download never started";
    ASSERT_EQ(downloads.list().size(), 1u) << "the partial package is on disk";

    const auto cancelled = call("updater_cancel", Json{{"rid", rid}});
    ASSERT_TRUE(cancelled.ok()) << cancelled.error();
    // True means the job was found and its package not yet taken; from then on the download
    // answers as cancelled, however the transfer itself ends.
    EXPECT_EQ(cancelled.value().json(), true);
    ASSERT_TRUE(until([&] { return download->has_value(); })) << "the cancelled download was never answered";
    ASSERT_FALSE(download->value().ok()) << "a cancelled download succeeded";
    EXPECT_EQ(download->value().error(), "Download dell'aggiornamento annullato");
    EXPECT_TRUE(downloads.list().empty()) << "the partial package is removed before the answer";
    EXPECT_TRUE(until([&] { return feed.abandoned() == 1; })) << "the feed never saw the client go";
    EXPECT_NE(channelMessages(9).back()["event"], "Finished");

    // Nothing runs any more; the offer itself is still there to download.
    const auto again = call("updater_cancel", Json{{"rid", rid}});
    ASSERT_TRUE(again.ok()) << again.error();
    // The finished step has taken its job off the list before answering, so no download of this
    // offer is left to cancel.
    EXPECT_EQ(again.value().json(), false);
    feed.serveBody("/pkg.deb", package);
    const auto bytesRid = valueOf("updater_download", Json{{"rid", rid}, {"onEvent", {{"__channel__", 10}}}});
    EXPECT_EQ(downloads.list(), std::vector<std::string>{"folioray-0.3.0.deb"});
    // Once downloaded, the package is taken: a cancel is too late for it.
    const auto late = call("updater_cancel", Json{{"rid", rid}});
    ASSERT_TRUE(late.ok()) << late.error();
    EXPECT_EQ(late.value().json(), false);
    EXPECT_TRUE(bridge.resources().get<Resource>(bytesRid.get<std::uint32_t>()));
}

TEST_F(UpdaterPluginTest, AStalledDownloadEndsWithTheReasonAndLeavesNothing) {
    // The page's default idle limit is far longer than the stall limit; the
    // shorter one ends the download.
    NetworkSettings longIdle;
    longIdle.idleTimeout = std::chrono::seconds(120);
    sharedHttpClient().configure(longIdle);
    // Puts the default settings back even when a failed ASSERT leaves the test early; the HTTP
    // client is shared with the other tests in this process.
    struct Restore {
        ~Restore() { sharedHttpClient().configure(NetworkSettings{}); }
    } restore;
    startPlugin(std::chrono::seconds(1));
    const std::string package(200000, 's');
    publish("0.3.0", package);
    const std::string response = plainResponse(200, package);
    // `response.size() - package.size()` is the length of the headers, so the feed sends them and
    // 1000 bytes of the body, then falls silent with 199000 announced bytes still owed.
    feed.serve("/pkg.deb", {response, response.size() - package.size() + 1000, /*stall=*/true});
    const auto rid = valueOf("updater_check")["rid"];

    auto download = send("updater_download_and_install", Json{{"rid", rid}, {"onEvent", {{"__channel__", 11}}}});
    ASSERT_TRUE(until([&] { return channelMessages(11).size() >= 2; })) << "the download never started";
    ASSERT_EQ(downloads.list().size(), 1u) << "the partial package is on disk";
    ASSERT_TRUE(until([&] { return download->has_value(); })) << "the stalled download was never answered";
    ASSERT_FALSE(download->value().ok());
    // The one second in the text shows which limit ended the transfer: the plugin's, not the
    // client's 120 seconds.
    EXPECT_EQ(download->value().error(),
              "Download dell'aggiornamento non riuscito: Nessun dato dal server per 1 secondo: trasferimento interrotto.");
    EXPECT_TRUE(downloads.list().empty());
}

// What the app does once the window has closed: the plugin goes while a
// download waits on a silent feed.
TEST_F(UpdaterPluginTest, ClosingStopsARunningDownloadLeavesNothingAndRefusesLaterCalls) {
    const std::string package(200000, 'p');
    publish("0.3.0", package);
    const std::string response = plainResponse(200, package);
    feed.serve("/pkg.deb", {response, response.size() - package.size() + 1000, /*stall=*/true});
    const auto rid = valueOf("updater_check")["rid"];

    bool answered = false;
    const Json download{{"cmd", "updater_download"}, {"args", {{"rid", rid}, {"onEvent", {{"__channel__", 8}}}}}};
    bridge.handleMessage(download.dump(), [&](CommandResult) { answered = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (channelMessages(8).size() < 2 && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_GE(channelMessages(8).size(), 2u) << "the download never started";
    ASSERT_EQ(downloads.list().size(), 1u) << "the partial package is on disk";

    // Returns only once the step has ended, so the folder can be checked at once, without turning
    // the main loop.
    plugin.reset();
    EXPECT_TRUE(downloads.list().empty()) << "the partial package is removed";
    // Runs whatever is still queued on the main loop. Without this, an answer already on its way
    // would go unnoticed and the check below would pass for the wrong reason.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(answered) << "a stopped download is not answered";

    // The command is still registered, but its handler holds the plugin's state weakly and finds
    // it gone, so it answers with the closing refusal.
    auto late = call("updater_check");
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "Folioray si sta chiudendo: comando non eseguito");
}

}  // namespace
}  // namespace folioray
