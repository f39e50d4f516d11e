#include "commands/provider_endpoint.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

using nlohmann::json;

TEST(ProviderBaseUrls, AreHttpAddressesWithoutCredentialsOrQuery) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://localhost:11434/v1", "http://localhost:11434/v1"},
        {"https://api.example.com/v1///", "https://api.example.com/v1"},
        {"HTTP://127.0.0.1:8080", "HTTP://127.0.0.1:8080"},
        {"http://user:pw@host/v1", std::nullopt},
        {"http://user@host/v1", std::nullopt},
        {"https://host/v1?key=abc", std::nullopt},
        {"https://host/v1#x", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://host/v1", std::nullopt},
        {"localhost:11434", std::nullopt},
        {"http://host/v 1", std::nullopt},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(providerBaseUrl(url), expected) << url;
}

TEST(ProviderEndpoints, AreReadStrictly) {
    const auto ok = json::parse(R"({"protocol":"openai-compatible","baseUrl":"http://127.0.0.1:1234/v1/","keyRequired":false})")
                        .get<ProviderEndpoint>();
    EXPECT_EQ(ok.protocol, ProviderProtocol::openAiCompatible);
    EXPECT_EQ(ok.baseUrl, "http://127.0.0.1:1234/v1");
    EXPECT_FALSE(ok.keyRequired);
    EXPECT_EQ(chatCompletionsUrl(ok.baseUrl), "http://127.0.0.1:1234/v1/chat/completions");
    EXPECT_EQ(openAiModelsUrl(ok.baseUrl), "http://127.0.0.1:1234/v1/models");
    const auto anthropic =
        json::parse(R"({"protocol":"anthropic","baseUrl":"https://gw.example/v1","keyRequired":true})").get<ProviderEndpoint>();
    EXPECT_EQ(messagesUrl(anthropic), "https://gw.example/v1/messages");

    const std::pair<const char*, const char*> refused[] = {
        {R"({"protocol":"gemini","baseUrl":"http://h","keyRequired":true})", "`protocol`"},
        {R"({"protocol":"anthropic","baseUrl":"http://u:p@h","keyRequired":true})", "`baseUrl`"},
        {R"({"protocol":"anthropic","baseUrl":"http://h"})", "keyRequired"},
        {R"({"baseUrl":"http://h","keyRequired":true})", "protocol"},
        {R"("http://h")", "oggetto"},
    };
    for (const auto& [text, part] : refused) {
        try {
            (void)json::parse(text).get<ProviderEndpoint>();
            ADD_FAILURE() << "accepted " << text;
        } catch (const JsonShapeError& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace folioray
