/*
 * Exercises the path of a call's arguments: CommandArgs reads them strictly and throws
 * ArgumentError, and CommandRegistry::dispatch turns that, like other exceptions, into the reply.
 * The first three tests use CommandArgs directly; the last goes through a registry with small
 * handlers that answer or throw.
 */
#include "core/command_args.hpp"

#include <gtest/gtest.h>

#include "core/command_registry.hpp"

namespace folioray {
namespace {

// Captures the text of an ArgumentError only; another exception type passes through and fails the
// test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return e.what();
    }
    return "";
}

TEST(CommandArgs, RejectionNamesTheCommandAndTheKey) {
    CommandArgs args("save_api_key", PageJson{{"provider", 3}, {"flag", "yes"}, {"nothing", nullptr}, {"neg", -2}});
    struct Case {
        std::function<void()> call;
        const char* key;
        const char* detail;
    };
    // Each read breaks one rule. For example, `provider` holds 3, so a string read gives "tipo non
    // valido: intero `3`, atteso una stringa", which fail() wraps with the key and command. An
    // explicit null counts as missing for get(), and value() still rejects a present value of the
    // wrong type instead of using its fallback.
    Case cases[] = {
        {[&] { args.get<std::string>("provider"); }, "`provider`", "intero `3`"},
        {[&] { args.get<std::string>("key"); }, "`key`", "manca"},
        {[&] { args.get<std::string>("nothing"); }, "`nothing`", "manca"},
        {[&] { args.get<bool>("flag"); }, "`flag`", "stringa \"yes\""},
        {[&] { args.get<std::uint64_t>("flag"); }, "`flag`", "intero senza segno"},
        {[&] { args.get<std::uint64_t>("neg"); }, "`neg`", "intero senza segno"},
        {[&] { args.value<bool>("flag", false); }, "`flag`", "atteso un booleano"},
        {[&] { args.get<std::uint32_t>("neg"); }, "`neg`", "32 bit"},
    };
    for (const auto& c : cases) {
        std::string message = errorOf(c.call);
        EXPECT_NE(message.find("`save_api_key`"), std::string::npos) << message;
        EXPECT_NE(message.find(c.key), std::string::npos) << message;
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    }
}

TEST(CommandArgs, ReadsPresentValuesAndDefaultsOptionalOnes) {
    CommandArgs args("x", PageJson{{"s", "ok"}, {"n", 7}, {"neg", -2}, {"b", true}, {"o", PageJson{{"k", 1}}}});
    EXPECT_EQ(args.get<std::string>("s"), "ok");
    // The int literal 7 is stored as a signed integer, so this passes through the non-negative
    // branch of the unsigned check.
    EXPECT_EQ(args.get<std::uint64_t>("n"), 7u);
    EXPECT_EQ(args.get<std::int64_t>("neg"), -2);
    EXPECT_TRUE(args.get<bool>("b"));
    EXPECT_EQ(args.get<PageJson>("o")["k"], 1);
    EXPECT_EQ(args.value("missing", PageJson::object()), PageJson::object());
    EXPECT_FALSE(args.optional<std::string>("missing").has_value());
    EXPECT_EQ(args.value("b", false), true);
    // T is spelled out because the literal alone would deduce const char*.
    EXPECT_EQ(args.value<std::string>("missing", "fallback"), "fallback");
}

TEST(CommandArgs, ArgumentsMustBeAnObject) {
    for (const PageJson& bad : {PageJson::array(), PageJson("text"), PageJson(1)})
        EXPECT_THROW(CommandArgs("fs_exists", bad), ArgumentError);
    // Null is accepted as an empty object, for commands without arguments.
    EXPECT_NO_THROW(CommandArgs("app_version", nullptr));
}

TEST(CommandRegistry, EveryFailureOfACallBecomesItsAnswer) {
    CommandRegistry registry;
    registry.add("fs_exists", [](const CommandArgs& a, Reply r) { r(a.get<std::string>("path")); });
    registry.add("fs_remove", [](const CommandArgs&, Reply) { throw std::runtime_error("disco pieno"); });
    // An int is not a std::exception, so this reaches the catch-all branch of dispatch.
    registry.add("fs_rename", [](const CommandArgs&, Reply) { throw 42; });
    struct Case {
        std::string command;
        PageJson args;
        std::string answer;
    } cases[] = {
        {"fs_exists", PageJson{{"path", "/x"}}, ""},
        {"fs_exists", PageJson{{"path", 1}}, "argomento `path` non valido per il comando `fs_exists`"},
        {"fs_exists", PageJson::array(), "argomenti non validi per il comando `fs_exists`"},
        {"fs_remove", nullptr, "disco pieno"},
        {"fs_rename", nullptr, "Errore interno nel comando fs_rename"},
        {"rm_rf", nullptr, "Comando sconosciuto: rm_rf"},
    };
    for (const auto& c : cases) {
        // These handlers answer before dispatch returns, so a missing value here means that no
        // reply was made.
        std::optional<CommandResult> answer;
        registry.dispatch(c.command, c.args, [&](CommandResult r) { answer = std::move(r); });
        ASSERT_TRUE(answer) << c.command;
        if (c.answer.empty()) {
            EXPECT_TRUE(answer->ok()) << c.command;
        } else {
            ASSERT_FALSE(answer->ok()) << c.command;
            // Only the start is compared, because argument errors continue with a detail after the
            // command name.
            EXPECT_TRUE(answer->error().starts_with(c.answer)) << answer->error();
        }
    }
}

}  // namespace
}  // namespace folioray
