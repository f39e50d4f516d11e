/*
 * Runs accepted and rejected names through isValidEventName, including the empty name, an accented
 * letter, and quotes and line breaks that would matter inside a script text.
 */
#include "shell/event_name.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

TEST(EventNameRule, AcceptsOnlyLettersDigitsAndFourMarks) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"prompt:delta:3f2a-9c_x/1", true}, {"A-z_0:9/", true},      {"", false},
        {"prompt delta", false},            {"prompt.delta", false}, {"prompt:è", false},
        {"a\nb", false},                    {"a\"b", false},         {"x'); alert(1); ('", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidEventName(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace folioray
