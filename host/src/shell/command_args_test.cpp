/*
 * Checks CommandArgs from both sides: rejections must name the command, the key and the problem,
 * and valid or absent values must come back as their type or default. errorOf turns a thrown
 * ArgumentError into its text so that the tests can search it.
 */
#include "shell/command_args.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

using Json = nlohmann::json;

// An empty result means that nothing was thrown. Exceptions of other types pass through and fail
// the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return e.what();
    }
    return "";
}

TEST(CommandArgs, RejectionNamesTheCommandAndTheKey) {
    CommandArgs args("save_api_key", Json{{"provider", 3}, {"flag", "yes"}, {"nothing", nullptr}});
    struct Case {
        std::function<void()> call;
        const char* key;
        const char* detail;
    };
    // Covers a wrong type, an absent key and a key holding null; the last two must give the same
    // "manca" text.
    Case cases[] = {
        {[&] { args.string("provider"); }, "`provider`", "intero `3`"},
        {[&] { args.string("key"); }, "`key`", "manca"},
        {[&] { args.string("nothing"); }, "`nothing`", "manca"},
        {[&] { args.boolean("flag"); }, "`flag`", "stringa \"yes\""},
        {[&] { args.unsignedInteger("flag"); }, "`flag`", "intero senza segno"},
        {[&] { args.object("provider"); }, "`provider`", "oggetto"},
    };
    for (const auto& c : cases) {
        std::string message = errorOf(c.call);
        EXPECT_NE(message.find("`save_api_key`"), std::string::npos) << message;
        EXPECT_NE(message.find(c.key), std::string::npos) << message;
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    }
}

TEST(CommandArgs, ReadsPresentValuesAndDefaultsOptionalOnes) {
    // The numbers are C++ ints and so stored as signed, which takes unsignedInteger("n") through
    // its second branch.
    CommandArgs args("x", Json{{"s", "ok"}, {"n", 7}, {"neg", -2}, {"b", true}, {"o", Json{{"k", 1}}}});
    EXPECT_EQ(args.string("s"), "ok");
    EXPECT_EQ(args.unsignedInteger("n"), 7u);
    EXPECT_EQ(args.integer("neg"), -2);
    EXPECT_TRUE(args.boolean("b"));
    EXPECT_EQ(args.object("o")["k"], 1);
    EXPECT_EQ(args.optionalObject("missing"), Json::object());
    EXPECT_FALSE(args.optionalString("missing").has_value());
    EXPECT_TRUE(args.value("missing").is_null());
    // -2 is a valid integer() but has no unsigned form, so the call must throw.
    EXPECT_NE(errorOf([&] { args.unsignedInteger("neg"); }), "");
}

TEST(CommandArgs, ArgumentsMustBeAnObject) {
    for (const Json& bad : {Json::array(), Json("text"), Json(1)})
        EXPECT_THROW(CommandArgs("fs_exists", bad), ArgumentError);
    // Null stands for a call without arguments and is accepted, unlike the array, string and
    // number above.
    EXPECT_NO_THROW(CommandArgs("app_version", nullptr));
}

}  // namespace
}  // namespace folioray
