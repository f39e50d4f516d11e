/*
 * Feeds literal JSON texts to parseUpdateManifest and checks what an accepted document yields and
 * how a refused one is described. Accepted manifests are read back field by field, with platform
 * entries looked up through packageFor. The refusals run through one table, where errorOf turns a
 * parse result into plain text to compare. No network, file or key takes part, so the signature
 * strings are arbitrary text.
 */
#include "plugins/updater/update_manifest.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

// An accepted document gives a marker text, so a table case that parses by mistake fails the
// prefix check and shows "(accepted)" in the message.
std::string errorOf(std::string_view text) {
    const auto parsed = parseUpdateManifest(text);
    return parsed ? "(accepted)" : parsed.error();
}

TEST(UpdateManifest, ReadsAReleaseAndKeepsTheDocument) {
    // In the raw string \n stays a backslash and an n; the JSON parser turns it into the line
    // break that the expectations below spell as a C++ escape.
    const auto parsed = parseUpdateManifest(R"({
        "version": "0.3.0-rc.1",
        "notes": "Novità:\n- più veloce",
        "pub_date": "2025-03-01T10:00:00Z",
        "platforms": {
            "linux-x86_64": {"url": "https://example.org/folioray-0.3.0.deb", "signature": "untrusted comment: x\nAAA"},
            "windows-x86_64": {"url": "http://127.0.0.1:9/setup.exe", "signature": "s"}
        },
        "extra": {"ignored": true}
    })");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const UpdateManifest& m = parsed.value();
    EXPECT_EQ(m.version.toString(), "0.3.0-rc.1");
    EXPECT_EQ(m.notes, "Novità:\n- più veloce");
    EXPECT_EQ(m.pubDate, "2025-03-01T10:00:00Z");
    EXPECT_EQ(packageFor(m, "linux-x86_64").value().url, "https://example.org/folioray-0.3.0.deb");
    EXPECT_EQ(packageFor(m, "linux-x86_64").value().signature, "untrusted comment: x\nAAA");
    // Sorted by name, "extra" would come first and "version" last, so this tells the received
    // order from a sorted one.
    EXPECT_EQ(m.raw.begin().key(), "version");  // as received, in its order
    EXPECT_EQ(m.raw["extra"]["ignored"], true);
}

TEST(UpdateManifest, NotesAndDateMayBeMissing) {
    // A null "notes" counts as absent and reads as empty text. An empty "platforms" object is
    // accepted too: the lack of a package is reported by packageFor, not by the parser.
    const auto parsed = parseUpdateManifest(R"({"version":"1.0.0","notes":null,"platforms":{}})");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const UpdateManifest& m = parsed.value();
    EXPECT_EQ(m.notes, "");
    EXPECT_FALSE(m.pubDate);
    EXPECT_TRUE(m.platforms.empty());
}

TEST(UpdateManifest, NamesWhatIsWrong) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "non è JSON"},
        {"<html>404</html>", "non è JSON"},
        {R"({"version":"1.0.0","platforms":{})", "non è JSON"},
        {R"(["1.0.0"])", "serve un oggetto JSON"},
        {R"({"platforms":{}})", "manca \"version\""},
        {R"({"version":3,"platforms":{}})", "\"version\" deve essere un testo non vuoto"},
        {R"({"version":"","platforms":{}})", "\"version\" deve essere un testo non vuoto"},
        {R"({"version":"1.0","platforms":{}})", "la versione \"1.0\" non segue il Semantic Versioning"},
        {R"({"version":"1.0.0"})", "manca \"platforms\""},
        {R"({"version":"1.0.0","platforms":[]})", "\"platforms\" deve essere un oggetto"},
        {R"({"version":"1.0.0","notes":["a"],"platforms":{}})", "\"notes\" deve essere un testo"},
        {R"({"version":"1.0.0","pub_date":7,"platforms":{}})", "\"pub_date\" deve essere un testo"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://x"}})", "la voce per linux-x86_64 deve essere un oggetto"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "manca \"url\" per linux-x86_64"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://x/p.deb"}}})", "manca \"signature\" per linux-x86_64"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"file:///etc/passwd","signature":"s"}}})",
         "\"url\" per linux-x86_64 deve essere un indirizzo http o https"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://","signature":"s"}}})", "indirizzo http o https"},
    };
    for (const auto& c : cases) {
        const std::string error = errorOf(c.text);
        // With position 0, rfind can match at the start alone, so this is a prefix test. The
        // case's own text may then stand anywhere in the message.
        EXPECT_EQ(error.rfind("Manifesto degli aggiornamenti non valido: ", 0), 0u) << c.text << " → " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " → " << error;
    }
}

TEST(UpdateManifest, AReleaseWithoutThisPlatformIsRefusedByName) {
    // A manifest without this platform still parses; the refusal comes from the lookup, which
    // names both the version and the platform asked for.
    const auto m = parseUpdateManifest(
        R"({"version":"2.0.0","platforms":{"windows-x86_64":{"url":"https://x/s.exe","signature":"s"}}})");
    ASSERT_TRUE(m.ok()) << m.error();
    const auto package = packageFor(m.value(), "linux-x86_64");
    ASSERT_FALSE(package.ok()) << "a Windows installer was offered to Linux";
    EXPECT_EQ(package.error(), "La versione 2.0.0 non offre un pacchetto per questa piattaforma (linux-x86_64)");
}

}  // namespace
}  // namespace folioray
