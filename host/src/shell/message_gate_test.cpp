/*
 * Checks which messages get through the gate to a command, and when the gate asks the window to
 * hand freed memory back. The fixture joins a real gate, bridge and command registry to a fake
 * window, whose address and recorded calls the tests set and read. Each case goes through send(),
 * which runs the main loop until the answer arrives, so a test can compare plain return values.
 */
#include "shell/message_gate.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/testing/fake_window_backend.hpp"

namespace folioray {
namespace {

constexpr const char* kAppPage = "folioray://localhost/index.html";

// The bridge needs a page connection, but answers here come back through the reply callback, so
// delivered batches are dropped.
class NoPage : public PageConnection {
public:
    void deliver(const PageJson&) override {}
};

class MessageGateTest : public testing::Test {
protected:
    MessageGateTest() {
        registry.add("echo", [this](const CommandArgs& args, Reply reply) {
            runs++;
            reply(args.get<std::string>("text"));
        });
        // A short request can produce an answer of any length, which tests the answer's size apart
        // from the message's.
        registry.add("repeat", [this](const CommandArgs& args, Reply reply) {
            runs++;
            reply(std::string(args.get<std::size_t>("times"), 'x'));
        });
    }

    // The envelope the page gets, once the main loop has carried it there.
    PageJson send(std::optional<std::string> message) {
        std::optional<std::string> envelope;
        gate.receive(message ? std::optional<std::string_view>(*message) : std::nullopt,
                     [&](const std::string& text) {
                         EXPECT_FALSE(envelope) << "answered twice";
                         envelope = text;
                     });
        // A refusal is answered inside receive(), so the loop is then skipped. The iteration does
        // not block, which lets the deadline end a wait for an answer that never comes; the null
        // result then fails the caller's comparison.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!envelope && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
        return envelope ? PageJson::parse(*envelope) : PageJson();
    }

    // Order matters: bridge and gate are constructed from the members above them.
    FakeWindowBackend window;
    CommandRegistry registry;
    NoPage page;
    Bridge bridge{registry, PermissionSet({"echo", "repeat"}), page};
    MessageGate gate{window, bridge, "folioray://localhost"};
    int runs = 0;
};

TEST_F(MessageGateTest, OnlyTheAppsOwnPageReachesACommandAndOnlyWithText) {
    const std::string echo = R"({"cmd":"echo","args":{"text":"ciao"}})";
    const PageJson notOurs{{"ok", false}, {"error", "Il bridge risponde solo alla pagina di Folioray"}};
    // The near misses need an exact origin followed by a path: "localhostile" shares the prefix
    // yet is refused. A foreign page sending no text gets the origin refusal, since that check
    // comes first.
    struct Case {
        const char* mainFrame;
        std::optional<std::string> message;
        PageJson envelope;
    } cases[] = {
        {kAppPage, echo, {{"ok", true}, {"value", "ciao"}}},
        {"http://localhost:5173/", echo, notOurs},
        {"https://example.org/", echo, notOurs},
        {"folioray://localhostile/index.html", echo, notOurs},
        {"folioray://localhost", echo, notOurs},
        {"", echo, notOurs},  // no page at all: the window has gone
        {"https://example.org/", std::nullopt, notOurs},
        {kAppPage, std::nullopt, {{"ok", false}, {"error", "Messaggio non valido dalla pagina: attesa una stringa JSON"}}},
    };
    for (const auto& c : cases) {
        window.uri = c.mainFrame;
        runs = 0;
        EXPECT_EQ(send(c.message), c.envelope) << c.mainFrame;
        // The count shows that a refused message never ran the command, which the envelope alone
        // would not prove.
        EXPECT_EQ(runs, c.envelope["ok"].get<bool>() ? 1 : 0) << c.mainFrame;
    }
}

TEST_F(MessageGateTest, ALargeMessageOrAnswerHandsFreedMemoryBack) {
    constexpr std::size_t kLarge = MessageGate::kLargeMessage;
    const auto echo = [](std::size_t length) {
        return PageJson{{"cmd", "echo"}, {"args", {{"text", std::string(length, 'a')}}}}.dump();
    };
    const auto repeat = [](std::size_t times) { return PageJson{{"cmd", "repeat"}, {"args", {{"times", times}}}}.dump(); };
    // The limit applies to the wrapped answer: 262144 - 100 characters plus a short envelope stay
    // below 262144. The echoed message crosses it twice, once on arrival and once as the answer.
    struct Case {
        const char* name;
        std::string message;
        int trims;
    } cases[] = {
        {"small both ways", repeat(10), 0},
        {"a large answer", repeat(kLarge), 1},
        {"an answer just under the limit once wrapped", repeat(kLarge - 100), 0},
        {"a large message, echoed back", echo(kLarge), 2},
    };
    window.uri = kAppPage;
    for (const auto& c : cases) {
        window.calls.clear();
        EXPECT_EQ(send(c.message)["ok"], true) << c.name;
        EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "trim memory"), c.trims) << c.name;
    }
}

}  // namespace
}  // namespace folioray
