/*
 * Pins the exact text the page receives, comparing whole strings so that key order, padding and
 * escaping count too. The cases cover result envelopes, the Base64 encoder by itself and the
 * delivery script.
 */
#include "shell/reply_envelope.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ReplyEnvelope, CarriesValuesBytesAndErrorsTheWayThePageReadsThem) {
    // Filled in non-alphabetical order: a JSON type that sorted its keys would put alfa first and
    // fail the case below.
    PageJson ordered;
    ordered["zeta"] = 1;
    ordered["alfa"] = 2;
    struct Case {
        CommandResult result;
        const char* text;
    } cases[] = {
        {CommandResult(nullptr), R"({"ok":true,"value":null})"},
        {CommandResult(true), R"({"ok":true,"value":true})"},
        {CommandResult(ordered), R"({"ok":true,"value":{"zeta":1,"alfa":2}})"},
        {CommandResult(Bytes{bytesOf("Ciao è")}), R"({"ok":true,"value":null,"bytes":"Q2lhbyDDqA=="})"},
        {CommandResult(Bytes{}), R"({"ok":true,"value":null,"bytes":""})"},
        {CommandResult(CommandValue(Bytes{bytesOf("x")}, PageJson{{"sha256", "2d71"}})),
         R"({"ok":true,"value":{"sha256":"2d71"},"bytes":"eA=="})"},
        {CommandResult(Error{"Percorso non consentito"}), R"({"ok":false,"error":"Percorso non consentito"})"},
        // A file name that is not UTF-8 still reaches the page.
        {CommandResult(std::string("a\xff.md")), "{\"ok\":true,\"value\":\"a\xef\xbf\xbd.md\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(pageJsonText(replyEnvelope(c.result)), c.text);
}

TEST(ReplyEnvelope, Base64MatchesTheStandardVectors) {
    // The inputs run from zero to six bytes, so each remainder after division by three occurs. The
    // last, 0xfffefd, splits into 63, 63, 59, 61 and reaches the slash in the alphabet.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& c : cases) EXPECT_EQ(base64Encode(bytesOf(c.in)), c.out) << c.in;
}

TEST(ReplyEnvelope, DeliveryScriptCallsThePageRuntimeWithTheBatch) {
    // The closing tag inside the payload is expected to come through unescaped.
    PageJson batch = PageJson::array({PageJson{{"kind", "callback"}, {"id", 3}, {"payload", "</script>"}}});
    EXPECT_EQ(deliveryScript(batch),
              R"(window.__FOLIORAY_BRIDGE__&&window.__FOLIORAY_BRIDGE__.deliver([{"kind":"callback","id":3,"payload":"</script>"}]))");
}

}  // namespace
}  // namespace folioray
