/*
 * Runs the update service over real HTTP against a local feed, with packages signed by throwaway
 * keys. Most tests publish a manifest and a package, call check(), pass the offer to download(),
 * and then look at the result, the Italian error text and what remains in the download folder.
 * Failures are staged by replacing a route after publishing. One test goes on to install through
 * dpkg and needs root, and the last one only inspects the installer's command line.
 */
#include "plugins/updater/update_service.hpp"

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

#include "plugins/updater/deb_package_installer.hpp"
#include "plugins/updater/testing/update_feed.hpp"
#include "plugins/updater/update_platform.hpp"

namespace folioray {
namespace {

using namespace testkit;

// Manifests are published under the platform of the running build, so that the service finds its
// own entry in them.
const std::string kPlatform(currentUpdatePlatform());

// The test framework builds a new fixture for each test, so keys, routes and the download folder
// are not shared between tests.
class UpdateServiceTest : public testing::Test {
protected:
    // An empty key stands for the fixture signer's own. The running version is 0.2.0, which the
    // versions published in the tests are chosen around.
    UpdateService service(std::string publicKey = {}, std::chrono::seconds stallLimit = kDefaultUpdateStallLimit) {
        return UpdateService(UpdaterConfig{feed.url("/latest.json"), publicKey.empty() ? signer.publicKeyLine() : publicKey,
                                           "0.2.0", kPlatform, downloads.path(), stallLimit},
                             std::make_unique<DebPackageInstaller>());
    }

    // Publishes `package` as version `version`, signed with `comment` by `by`.
    void publish(const std::string& version, const std::string& package, const std::string& comment,
                 const TestSigner& by) {
        // The signature is made over `package`, while the route can be replaced later without
        // signing again. That is how a test serves bytes that do not match.
        feed.serveBody("/pkg.deb", package);
        feed.serveBody("/latest.json", manifestJson(version, kPlatform, feed.url("/pkg.deb"), by.sign(package, comment)),
                       "application/json");
    }
    void publish(const std::string& version, const std::string& package) {
        publish(version, package, releaseComment(version, kPlatform), signer);
    }

    std::string checkError(const UpdateService& svc) {
        // A default stop token can never be stopped, so these checks run to their end.
        const auto checked = svc.check({});
        return checked ? "(no error)" : checked.error();
    }

    TestSigner signer;
    UpdateFeed feed;
    TempDir downloads;
    // An archive header of 8 bytes and 200000 filler bytes, 200008 in all. It is no real package,
    // which is enough wherever dpkg is not called.
    const std::string package = std::string("!<arch>\n") + std::string(200000, 'd');
};

TEST_F(UpdateServiceTest, OnlyANewerReleaseIsOffered) {
    // An older version, the same one, the same with build metadata, and a pre-release of it, which
    // sorts before the release itself.
    for (const char* version : {"0.1.0", "0.2.0", "0.2.0+rebuild", "0.2.0-rc.1"}) {
        publish(version, package);
        const auto checked = service().check({});
        ASSERT_TRUE(checked.ok()) << version << " → " << checked.error();
        EXPECT_FALSE(checked.value()) << version;
    }
    // Newer only if the parts are compared as numbers: 10 is greater than 2, while as text
    // "0.10.0" would sort before "0.2.0".
    publish("0.10.0", package);
    const auto checked = service().check({});
    ASSERT_TRUE(checked.ok()) << checked.error();
    const auto& offer = checked.value();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->manifest.version.toString(), "0.10.0");
    EXPECT_EQ(offer->manifest.notes, "Correzioni varie.");
    EXPECT_EQ(offer->package.url, feed.url("/pkg.deb"));
    EXPECT_TRUE(downloads.list().empty()) << "a check downloads nothing";
}

TEST_F(UpdateServiceTest, AFailedCheckSaysWhy) {
    // The signature "s" is not valid, but check() does not parse signatures, and the missing
    // platform is what it reports.
    feed.serveBody("/latest.json", manifestJson("0.3.0", "windows-x86_64", feed.url("/pkg.exe"), "s"));
    EXPECT_EQ(checkError(service()), "La versione 0.3.0 non offre un pacchetto per questa piattaforma (" + kPlatform + ")");

    feed.serveBody("/latest.json", "<html>Manutenzione</html>", "text/html");
    EXPECT_EQ(checkError(service()), "Manifesto degli aggiornamenti non valido: non è JSON");

    feed.serve("/latest.json", {plainResponse(503, "busy", "text/plain")});
    EXPECT_EQ(checkError(service()), "Controllo aggiornamenti non riuscito: il server ha risposto con lo stato HTTP 503");

    // 2 << 20 is 2097152 bytes, twice the manifest limit, so the reader refuses it before any
    // parsing.
    feed.serveBody("/latest.json", std::string(2 << 20, ' '), "application/json");
    EXPECT_NE(checkError(service()).find("il manifesto supera 1048576 byte"), std::string::npos);

    // The count is taken before the check with the bad key, so an unchanged count shows that the
    // key is looked at before the network is used.
    const std::size_t requests = feed.requested().size();
    EXPECT_NE(checkError(service("FOLIORAY_UPDATE_PUBKEY_PLACEHOLDER")).find("Chiave pubblica degli aggiornamenti non valida"),
              std::string::npos);
    EXPECT_EQ(feed.requested().size(), requests) << "no key, no request";
}

TEST_F(UpdateServiceTest, NoNetworkIsAFailureNotAnEmptyAnswer) {
    std::string url;
    {
        // The feed is destroyed at the end of the block, which leaves a well-formed address with
        // no server behind it.
        UpdateFeed gone;
        url = gone.url("/latest.json");
    }
    UpdateService svc(UpdaterConfig{url, signer.publicKeyLine(), "0.2.0", kPlatform, downloads.path()},
                      std::make_unique<DebPackageInstaller>());
    EXPECT_NE(checkError(svc).find("Controllo aggiornamenti non riuscito: server non raggiungibile"),
              std::string::npos);
}

TEST_F(UpdateServiceTest, DownloadsBesideTheTargetReportsProgressAndKeepsOnlyAVerifiedPackage) {
    publish("0.3.0", package);
    auto svc = service();
    const auto offer = svc.check({}).value();
    ASSERT_TRUE(offer);

    std::vector<std::string> events;
    std::vector<std::size_t> chunks;
    std::vector<std::string> seenInFolder;
    DownloadObserver observer{
        .started = [&](std::optional<std::uint64_t> length) { events.push_back("Started " + std::to_string(length.value_or(0))); },
        .chunk =
            [&](std::size_t n) {
                chunks.push_back(n);
                // Listed during the first chunk, while the download is still running. The sink has
                // stored that chunk by then, so the temporary file is there to be seen.
                if (seenInFolder.empty()) seenInFolder = downloads.list();
            },
        .finished = [&] { events.push_back("Finished"); },
    };
    auto downloaded = svc.download(*offer, observer, {});
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
    auto verified = std::move(downloaded).value();

    // Comparing the whole list proves that each event came exactly once and in this order.
    EXPECT_EQ(events, (std::vector<std::string>{"Started " + std::to_string(package.size()), "Finished"}));
    EXPECT_EQ(std::accumulate(chunks.begin(), chunks.end(), std::size_t{0}), package.size());
    ASSERT_EQ(seenInFolder.size(), 1u);
    // rfind() with position 0 can match only at the start, so this is a prefix test that leaves
    // the end of the temporary name open.
    EXPECT_EQ(seenInFolder[0].rfind("folioray-0.3.0.deb.part-", 0), 0u) << seenInFolder[0];
    EXPECT_EQ(verified->path(), downloads / "folioray-0.3.0.deb");
    EXPECT_EQ(readFile(verified->path()), package);
    // The final name is the only entry, so the temporary file was renamed or removed, not left
    // beside it.
    EXPECT_EQ(downloads.list(), std::vector<std::string>{"folioray-0.3.0.deb"});
    // Destroying the package object deletes the file, so the folder is empty again.
    verified.reset();
    EXPECT_TRUE(downloads.list().empty());
}

TEST_F(UpdateServiceTest, RefusesWhatTheSignatureDoesNotVouchFor) {
    TestSigner stranger;
    std::string tampered = package;
    // One byte differs and the length stays the same, so the length checks pass and only the
    // digest can tell.
    tampered[150000] = 'X';
    // Each case stages a feed whose offer passes check() but whose download must be refused.
    // `error` is the start of the expected text, and `downloaded` tells whether the refusal may
    // come only after the package was requested.
    const struct {
        const char* what;
        std::function<void()> publishIt;
        const char* error;
        bool downloaded;  // whether the package is fetched before the refusal
    } cases[] = {
        {"tampered package",
         [&] {
             // The genuine package is published and signed first, then only its bytes are
             // replaced, so the manifest keeps a valid signature for something else.
             publish("0.3.0", package);
             feed.serveBody("/pkg.deb", tampered);
         },
         "Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma", true},
        {"truncated download",
         [&] {
             publish("0.3.0", package);
             // The 100000 bytes include the headers, so the number of body bytes received depends
             // on their size. The expected text therefore stops before the number.
             feed.serve("/pkg.deb", {plainResponse(200, package), 100000});
         },
         "Download incompleto: ricevuti", true},
        {"missing package",
         [&] {
             publish("0.3.0", package);
             feed.serve("/pkg.deb", {plainResponse(404, "no", "text/plain")});
         },
         "Download dell'aggiornamento non riuscito: il server ha risposto con lo stato HTTP 404", true},
        {"another key", [&] { publish("0.3.0", package, releaseComment("0.3.0", kPlatform), stranger); },
         "Firma dell'aggiornamento non valida: fatta con la chiave", false},
        {"old package offered as new", [&] { publish("0.3.0", package, releaseComment("0.1.0", kPlatform), signer); },
         "Aggiornamento rifiutato: il pacchetto firmato è la versione 0.1.0, non più recente di quella installata (0.2.0)",
         false},
        {"another platform's package",
         [&] { publish("0.3.0", package, releaseComment("0.3.0", "windows-x86_64"), signer); },
         "Aggiornamento rifiutato: il pacchetto firmato è per windows-x86_64", false},
        {"malformed signature",
         [&] {
             // The manifest is written by hand here, because publish() would put a proper
             // signature in it.
             feed.serveBody("/pkg.deb", package);
             feed.serveBody("/latest.json", manifestJson("0.3.0", kPlatform, feed.url("/pkg.deb"), "firma"));
         },
         "Firma dell'aggiornamento illeggibile", false},
    };
    for (const auto& c : cases) {
        c.publishIt();
        auto svc = service();
        const auto offer = svc.check({}).value();
        ASSERT_TRUE(offer) << c.what;
        // Counted after check(), so any further request can only be the one for the package.
        const auto before = feed.requested().size();
        // The observer has no callbacks set, and a download has to manage without them.
        const auto downloaded = svc.download(*offer, {}, {});
        if (downloaded.ok())
            ADD_FAILURE() << c.what << " was accepted";
        else
            EXPECT_EQ(downloaded.error().rfind(c.error, 0), 0u) << c.what << " → " << downloaded.error();
        EXPECT_EQ(feed.requested().size() > before, c.downloaded) << c.what;
        EXPECT_TRUE(downloads.list().empty()) << c.what << ": nothing is left behind";
    }
}

TEST_F(UpdateServiceTest, AStopRequestEndsADownloadAndLeavesNothing) {
    publish("0.3.0", package);
    // Headers and a first piece, then silence.
    const std::string response = plainResponse(200, package);
    // The size of the response less that of the package is the length of the headers, so the
    // client gets them and 1000 bytes of the body before the connection is closed.
    feed.serve("/pkg.deb", {response, response.size() - package.size() + 1000});
    auto svc = service();
    const auto offer = svc.check({}).value();
    ASSERT_TRUE(offer);
    std::stop_source stop;
    // The stop is requested from inside the first chunk's callback, which puts it reliably in the
    // middle of the transfer.
    DownloadObserver observer{.started = {}, .chunk = [&](std::size_t) { stop.request_stop(); }, .finished = {}};
    const auto downloaded = svc.download(*offer, observer, stop.get_token());
    ASSERT_FALSE(downloaded.ok()) << "the download ignored the stop request";
    // The body was cut short as well, yet the stop request is what gets reported, because the
    // transfer looks at it before anything else.
    EXPECT_EQ(downloaded.error(), "Aggiornamento interrotto: Folioray si sta chiudendo");
    EXPECT_TRUE(downloads.list().empty());
}

TEST_F(UpdateServiceTest, ADownloadEndsWhenNoByteCameForTheStallLimitButASlowOneGoesOn) {
    using namespace std::chrono_literals;
    publish("0.3.0", package);
    // The pieces below are 200008 / 30 = 6666 bytes, which makes at least 31 of them. At 100 ms
    // apart they take over 3 seconds, past the 2 second limit, though each silence is far shorter.
    const std::string response = plainResponse(200, package);
    // Longer in all than the limit, never silent for more than a tenth of it.
    feed.serve("/pkg.deb", {response, SIZE_MAX, false, package.size() / 30, 100ms});
    auto svc = service({}, 2s);
    const auto offer = svc.check({}).value();
    ASSERT_TRUE(offer);
    {
        // The package lives only in this block, so its file is gone before the second half
        // examines the folder.
        const auto slow = svc.download(*offer, {}, {});
        ASSERT_TRUE(slow.ok()) << slow.error();
        EXPECT_EQ(readFile(slow.value()->path()), package);
    }

    // A first piece, then silence.
    feed.serve("/pkg.deb", {response, response.size() - package.size() + 1000, /*stall=*/true});
    // Overwritten on each chunk, so it holds the folder as it was at the last piece before the
    // silence.
    std::vector<std::string> seenInFolder;
    DownloadObserver observer{.started = {},
                              .chunk = [&](std::size_t) { seenInFolder = downloads.list(); },
                              .finished = {}};
    // The earlier offer is used again with a service whose limit is 1 second, which also brings
    // out the singular form in the message.
    const auto stalled = service({}, 1s).download(*offer, observer, {});
    ASSERT_FALSE(stalled.ok()) << "a silent feed held the download";
    EXPECT_EQ(stalled.error(),
              "Download dell'aggiornamento non riuscito: Nessun dato dal server per 1 secondo: trasferimento interrotto.");
    ASSERT_EQ(seenInFolder.size(), 1u);
    EXPECT_EQ(seenInFolder[0].rfind("folioray-0.3.0.deb.part-", 0), 0u) << seenInFolder[0];
    EXPECT_TRUE(downloads.list().empty()) << "the partial file goes with the stall";
}

// Installs a real package through dpkg: needs root, as the tests have here and in CI.
TEST_F(UpdateServiceTest, HandsTheVerifiedPackageToDpkg) {
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    // The process id keeps the name apart from that of another test run on the same machine.
    const std::string name = "folioray-updater-test-" + std::to_string(::getpid());
    const std::string deb = buildTestDeb(name, "0.3.0");
    publish("0.3.0", deb);
    auto svc = service();
    // The temporary result of check() lives until the end of the full statement, so the offer
    // inside it stays valid for the whole download.
    auto verified = svc.download(*svc.check({}).value(), {}, {});
    ASSERT_TRUE(verified.ok()) << verified.error();
    const auto installed = svc.install(*verified.value());
    EXPECT_TRUE(installed.ok()) << installed.error();
    EXPECT_TRUE(debInstalled(name));
    // The checks above are EXPECT and not ASSERT, so the test package is removed even when one of
    // them fails.
    purgeDeb(name);

    // dpkg's own complaint comes back for a package it cannot take.
    const std::string notADeb = "questo non è un pacchetto";
    // The text is signed like any package, so the download verifies it and the refusal is left to
    // dpkg.
    publish("0.3.0", notADeb);
    auto broken = svc.download(*svc.check({}).value(), {}, {});
    ASSERT_TRUE(broken.ok()) << broken.error();
    const auto refused = svc.install(*broken.value());
    ASSERT_FALSE(refused.ok()) << "dpkg took a text file";
    EXPECT_EQ(refused.error().rfind("Installazione dell'aggiornamento non riuscita: ", 0), 0u) << refused.error();
    EXPECT_NE(refused.error().find("dpkg"), std::string::npos) << refused.error();
}

TEST(DebPackageInstaller, AsksForAdministratorRightsThroughPkexecOnlyWhenNotRoot) {
    std::string why;
    // The flag says whether the program runs as root. Only the argument list is built and nothing
    // is executed, so this test needs no rights.
    const auto asRoot = DebPackageInstaller::commandLine("/tmp/folioray-0.3.0.deb", true, why);
    ASSERT_TRUE(asRoot) << why;
    EXPECT_EQ(asRoot->size(), 3u);
    EXPECT_EQ((*asRoot)[0].front(), '/') << "an absolute dpkg, never one from PATH";
    EXPECT_EQ((*asRoot)[1], "--install");
    EXPECT_EQ((*asRoot)[2], "/tmp/folioray-0.3.0.deb");

    const auto asUser = DebPackageInstaller::commandLine("/tmp/folioray-0.3.0.deb", false, why);
    // On a machine without pkexec there is no command line to inspect. The explanation is checked
    // instead and the test ends there.
    if (!asUser) {
        EXPECT_EQ(why, "servono i permessi di amministratore, ma pkexec non è installato");
        return;
    }
    EXPECT_EQ(asUser->size(), 4u);
    EXPECT_NE((*asUser)[0].find("/pkexec"), std::string::npos);
    // pkexec is put in front of the same dpkg command, which makes four arguments out of three.
    EXPECT_EQ((*asUser)[1], (*asRoot)[0]);
}

}  // namespace
}  // namespace folioray
