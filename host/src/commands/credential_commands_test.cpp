// Runs against a real GNOME Keyring started by testing/with_test_keyring.sh.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "commands/credential_commands.hpp"
#include "commands/own_commands.hpp"
#include "core/testing/recording_event_sink.hpp"
#include "core/testing/test_executors.hpp"
#include "core/worker_pool.hpp"

namespace folioray {
namespace {

using nlohmann::json;
using testkit::callAndWait;

class CredentialCommands : public ::testing::Test {
protected:
    void SetUp() override { start(pool_); }
    void TearDown() override {
        if (gate_) gate_->open();
        own_.reset();
    }
    void start(Executor& executor) {
        own_.reset();
        own_ = registerOwnCommands(registry_, sink_, sink_, executor, OwnCommandsConfig{"http://127.0.0.1:9/"});
    }

    CommandResult save(const std::string& provider, const std::string& key) {
        return callAndWait(registry_, "save_api_key", {{"provider", provider}, {"key", key}});
    }
    CommandResult has(const std::string& provider) { return callAndWait(registry_, "has_api_key", {{"provider", provider}}); }
    CommandResult remove(const std::string& provider) {
        return callAndWait(registry_, "delete_api_key", {{"provider", provider}});
    }

    // The secret as another Secret Service client sees it.
    static std::string lookedUpWithSecretTool(const std::string& provider) {
        const std::string command = "secret-tool lookup service folioray username '" + provider + "' 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string out;
        std::array<char, 256> buffer{};
        while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
        return out;
    }

    WorkerPool pool_;
    std::optional<testkit::GatedExecutor> gate_;
    std::optional<testkit::SlowExecutor> slow_;
    CommandRegistry registry_;
    testkit::RecordingEventSink sink_;
    std::unique_ptr<OwnCommands> own_;
};

void expectOk(const CommandResult& r, const PageJson& value) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().json(), value);
}

void expectError(const CommandResult& r, const std::string& message) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), message);
}

TEST_F(CredentialCommands, NeverSavedProviderHasNoKey) { expectOk(has("mai-salvato"), false); }

TEST_F(CredentialCommands, SaveTrimsTheKeyAndStoresItUnderServiceAndUser) {
    expectOk(save("anthropic", " \t sk-ant-api03-abc\u00a0\n"), nullptr);
    expectOk(has("anthropic"), true);
    EXPECT_EQ(lookedUpWithSecretTool("anthropic"), "sk-ant-api03-abc");
}

TEST_F(CredentialCommands, BlankKeyIsRejectedAndTheStoredKeyKept) {
    expectOk(save("anthropic", "sk-vecchia"), nullptr);
    for (const std::string blank : {"", "   ", " \t\r\n ", "\u3000\u2003"}) {
        expectError(save("anthropic", blank), "La chiave API è vuota");
    }
    EXPECT_EQ(lookedUpWithSecretTool("anthropic"), "sk-vecchia");
}

TEST_F(CredentialCommands, SavingAgainReplacesTheKey) {
    expectOk(save("anthropic", "sk-uno"), nullptr);
    expectOk(save("anthropic", "sk-due"), nullptr);
    EXPECT_EQ(lookedUpWithSecretTool("anthropic"), "sk-due");
}

TEST_F(CredentialCommands, DeleteTwiceSucceedsBothTimes) {
    expectOk(save("anthropic", "sk-1"), nullptr);
    expectOk(remove("anthropic"), nullptr);
    expectOk(has("anthropic"), false);
    expectOk(remove("anthropic"), nullptr);
    expectOk(remove("mai-salvato"), nullptr);
}

TEST_F(CredentialCommands, ProviderNamesAreCaseSensitiveAndIndependent) {
    expectOk(save("Anthropic", "sk-maiuscola"), nullptr);
    expectOk(has("anthropic"), false);
    expectOk(save("anthropic", "sk-minuscola"), nullptr);
    EXPECT_EQ(lookedUpWithSecretTool("Anthropic"), "sk-maiuscola");
    EXPECT_EQ(lookedUpWithSecretTool("anthropic"), "sk-minuscola");
    expectOk(remove("Anthropic"), nullptr);
    expectOk(has("Anthropic"), false);
    expectOk(has("anthropic"), true);
}

TEST_F(CredentialCommands, ProviderWithNulCannotNameAnotherEntry) {
    expectOk(save("anthropic", "sk-vera"), nullptr);
    const std::string withNul("anthropic\0x", 11);
    const auto saved = save(withNul, "sk-altra");
    EXPECT_FALSE(saved.ok());
    EXPECT_FALSE(has(withNul).ok());
    EXPECT_EQ(lookedUpWithSecretTool("anthropic"), "sk-vera");
}

TEST_F(CredentialCommands, KeyIsNeverAnswered) {
    expectOk(save("anthropic", "sk-segreta"), nullptr);
    for (const auto& r : {has("anthropic"), save("anthropic", "sk-segreta"), remove("anthropic")}) {
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value().json().dump().find("sk-segreta"), std::string::npos);
    }
    EXPECT_TRUE(sink_.log().empty());
}

TEST_F(CredentialCommands, MissingArgumentsAreRejectedNamingTheKey) {
    const auto r = callAndWait(registry_, "save_api_key", {{"provider", "anthropic"}});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("key"), std::string::npos) << r.error();
    const auto wrongType = callAndWait(registry_, "has_api_key", {{"provider", 3}});
    ASSERT_FALSE(wrongType.ok());
    EXPECT_NE(wrongType.error().find("provider"), std::string::npos) << wrongType.error();
}

TEST_F(CredentialCommands, KeyringCallsRunOnAWorkerAndAnswerFromThere) {
    start(gate_.emplace(pool_));
    std::atomic<bool> answered = false;
    std::thread::id answeredOn;
    std::optional<CommandResult> answer;
    registry_.dispatch("has_api_key", {{"provider", "anthropic"}}, [&](CommandResult r) {
        answeredOn = std::this_thread::get_id();
        answer = std::move(r);
        answered = true;
    });
    // The caller (the main thread, in the app) is free while the store works.
    EXPECT_FALSE(answered);
    EXPECT_EQ(gate_->submitted(), 1);
    gate_->open();
    for (int i = 0; i < 3000 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(answered);
    expectOk(*answer, false);
    EXPECT_NE(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(gate_->threads(), std::vector<std::thread::id>{answeredOn});
}

TEST_F(CredentialCommands, CallsMadeWithoutWaitingTakeEffectInTheirOrder) {
    // The first call is the slowest: side by side, the later ones would overtake it.
    start(slow_.emplace(pool_, [](int i) { return std::chrono::milliseconds(std::max(0, 200 - 40 * i)); }));
    const std::pair<std::string, PageJson> calls[] = {
        {"save_api_key", {{"provider", "anthropic"}, {"key", "sk-uno"}}},
        {"has_api_key", {{"provider", "anthropic"}}},
        {"delete_api_key", {{"provider", "anthropic"}}},
        {"has_api_key", {{"provider", "anthropic"}}},
        {"save_api_key", {{"provider", "anthropic"}, {"key", "sk-due"}}},
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
        registry_.dispatch(calls[i].first, calls[i].second, sink_.replyFor(std::to_string(i)));
    for (std::size_t i = 0; i < std::size(calls); ++i) ASSERT_TRUE(sink_.waitForReply(std::to_string(i))) << i;
    expectOk(*sink_.waitForReply("1"), true);
    expectOk(*sink_.waitForReply("3"), false);
    std::vector<std::string> order;
    for (const auto& d : sink_.log()) order.push_back(d.name);
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(lookedUpWithSecretTool("anthropic"), "sk-due");
}

}  // namespace
}  // namespace folioray
