/*
 * Pins down how a model listing is addressed and read, on literal strings and with no server. The
 * models URL is derived from the configured one, a page of it is requested, the answer becomes
 * entries plus a cursor, and the entries become the JSON for the page. The cursor links the steps:
 * the nextAfterId of one answer has the type of value modelPageUrl takes to ask for the following
 * page.
 */
#include "commands/model_list.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

TEST(ModelListUrl, IsTheModelsEndpointBesideTheRunEndpoint) {
    // Only the end of the path is swapped, so a prefix such as /anthropic survives. A trailing
    // slash makes no difference, and a bare host gets the whole /v1/models.
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.anthropic.com/v1/messages", "https://api.anthropic.com/v1/models"},
        {"http://127.0.0.1:8080/v1/messages/", "http://127.0.0.1:8080/v1/models"},
        {"https://proxy.example/anthropic/v1/messages", "https://proxy.example/anthropic/v1/models"},
        {"https://api.example.com", "https://api.example.com/v1/models"},
    };
    for (const auto& [apiUrl, models] : cases) EXPECT_EQ(modelsUrl(apiUrl), models) << apiUrl;
}

TEST(ModelListUrl, AsksForLargePagesAndEncodesTheCursor) {
    EXPECT_EQ(modelPageUrl("http://h/v1/models", std::nullopt), "http://h/v1/models?limit=1000");
    EXPECT_EQ(modelPageUrl("http://h/v1/models", "claude-opus-4-7"), "http://h/v1/models?limit=1000&after_id=claude-opus-4-7");
    // Left raw, the & would start a new query parameter. Encoding works on UTF-8 bytes, so è
    // becomes two escapes, %C3%A8.
    EXPECT_EQ(modelPageUrl("http://h/v1/models", "a b/c&d=è"), "http://h/v1/models?limit=1000&after_id=a%20b%2Fc%26d%3D%C3%A8");
}

struct PageCase {
    const char* name;
    const char* body;
    std::optional<std::vector<ModelInfo>> models;  // nothing: unreadable
    std::optional<std::string> next = {};
};

TEST(ModelListAnswer, IsReadAsTheProviderMeansIt) {
    // Of the five entries in EntriesWithoutAStringIdSkipped only "ok" survives, named by its id
    // because 5 is no string. Its has_more is a string, not true, so no cursor is expected despite
    // last_id.
    const PageCase cases[] = {
        {"LastPage",
         R"({"data":[{"type":"model","id":"claude-opus-4-7","display_name":"Claude Opus 4.7","created_at":"2026-01-01T00:00:00Z"}],"has_more":false,"first_id":"claude-opus-4-7","last_id":"claude-opus-4-7"})",
         std::vector<ModelInfo>{{"claude-opus-4-7", "Claude Opus 4.7"}}},
        {"MoreToCome", R"({"data":[{"id":"a","display_name":"A"},{"id":"b","display_name":"B"}],"has_more":true,"last_id":"b"})",
         std::vector<ModelInfo>{{"a", "A"}, {"b", "B"}}, "b"},
        {"MoreWithoutLastIdFollowsTheLastEntry", R"({"data":[{"id":"a"},{"id":"z","display_name":""}],"has_more":true})",
         std::vector<ModelInfo>{{"a", "a"}, {"z", "z"}}, "z"},
        {"EmptyPageWithMoreButNoCursorEnds", R"({"data":[],"has_more":true,"last_id":null})", std::vector<ModelInfo>{}},
        {"EntriesWithoutAStringIdSkipped",
         R"({"data":[{"display_name":"senza id"},{"id":7},"x",{"id":""},{"id":"ok","display_name":5}],"has_more":"sì","last_id":"ok"})",
         std::vector<ModelInfo>{{"ok", "ok"}}},
        {"NoData", R"({"models":[]})", std::nullopt},
        {"DataNotAnArray", R"({"data":{"id":"a"}})", std::nullopt},
        {"NotAnObject", R"([{"id":"a"}])", std::nullopt},
        {"BrokenJson", R"({"data":[{"id":"a"})", std::nullopt},
        {"Empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto page = modelPageFromAnswer(c.body);
        // Must be an ASSERT: the dereference of c.models below relies on both sides having a
        // value.
        ASSERT_EQ(page.has_value(), c.models.has_value()) << c.name;
        if (!page) continue;
        EXPECT_EQ(page->models, *c.models) << c.name;
        EXPECT_EQ(page->nextAfterId, c.next) << c.name;
    }
}

TEST(ModelListAnswer, ThePageGetsIdAndName) {
    EXPECT_EQ(modelListJson({{"claude-haiku-4-5-20251001", "Claude Haiku 4.5"}, {"m", "è"}}).dump(),
              R"([{"id":"claude-haiku-4-5-20251001","name":"Claude Haiku 4.5"},{"id":"m","name":"è"}])");
    EXPECT_EQ(modelListJson({}).dump(), "[]");
}

}  // namespace
}  // namespace folioray
