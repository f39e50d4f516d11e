/*
 * Tests the verifier from both sides: signatures from TestSigner and from the minisign tool must
 * pass, while altered packages, comments, keys and signature texts must be refused. Most cases of
 * the first test run through verifyError, which goes from files and texts to the final check and
 * returns the first error. The malformed texts go straight to the parsers, and the expected
 * fragments of Italian text show which check refused them.
 */
#include "plugins/updater/minisign.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "plugins/updater/testing/test_signer.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using testkit::TestSigner;

// The comment carries "version:0.2.0", which the first test rewrites to show that the comment is
// covered by a signature.
const std::string kComment = "timestamp:1700000000\tfile:folioray-0.2.0.deb\tversion:0.2.0\tplatform:linux-x86_64";

// A fresh folder that lives as long as the object and is deleted with its content, also when an
// ASSERT leaves the test early.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "folioray-minisign-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a writable string.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeFile(const fs::path& path, std::string_view data) {
    // The temporary stream closes at the end of the statement, so the data is on disk before
    // anything reads it back.
    std::ofstream(path, std::ios::binary) << data;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The error text of verifying `signatureText` over `data`, or "" when it verifies.
std::string verifyError(const std::string& publicKey, const std::string& signatureText, std::string_view data) {
    TempDir dir;
    writeFile(dir / "package.deb", data);
    auto key = parseMinisignPublicKey(publicKey);
    if (!key) return key.error();
    auto signature = parseMinisignSignature(signatureText);
    if (!signature) return signature.error();
    auto digest = blake2b512OfFile(dir / "package.deb");
    if (!digest) return digest.error();
    auto verified = verifyMinisign(key.value(), signature.value(), digest.value());
    return verified ? "" : verified.error();
}

std::string replaceOnce(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    // Fails the test when `from` is absent; otherwise an unchanged text would be checked as if it
    // had been altered.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Minisign, VerifiesAGenuinePackageAndRefusesEveryAlteration) {
    TestSigner signer, stranger;
    // 300000 bytes take five reads of the 65536-byte buffer, the last one of 37856, so hashing in
    // pieces is exercised with a partial piece at the end.
    std::string package(300000, '\0');
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 31 % 251);
    const std::string signature = signer.sign(package, kComment);

    EXPECT_EQ(verifyError(signer.publicKeyLine(), signature, package), "");
    EXPECT_EQ(verifyError(signer.publicKeyFile(), signature, package), "") << "the whole .pub file";
    std::string crlf = signature;
    // After the insert the '\r' is at `at` and the '\n' at `at + 1`, so the search resumes at `at
    // + 2`; any earlier it would find the same newline again.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
    EXPECT_EQ(verifyError(signer.publicKeyLine(), crlf, package), "") << "Windows line ends";

    std::string flipped = package;
    // One bit in the second piece read. With the file one byte shorter and one byte longer, it
    // covers changes inside the content and at its end.
    flipped[123456] ^= 0x01;
    const std::string truncated = package.substr(0, package.size() - 1);
    const std::string extended = package + "x";
    for (const std::string* altered : std::initializer_list<const std::string*>{&flipped, &truncated, &extended})
        EXPECT_EQ(verifyError(signer.publicKeyLine(), signature, *altered),
                  "Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma");

    // Another key: its id differs, and a signature carrying our key's id still fails.
    EXPECT_NE(verifyError(stranger.publicKeyLine(), signature, package).find("fatta con la chiave"), std::string::npos);
    const MinisignPublicKey ours = parseMinisignPublicKey(signer.publicKeyLine()).value();
    MinisignSignature forged = parseMinisignSignature(stranger.sign(package, kComment)).value();
    // With our id copied in, the forged signature gets past the id comparison, so it is the
    // cryptographic check that has to refuse it.
    forged.keyId = ours.keyId;
    TempDir dir;
    writeFile(dir / "package.deb", package);
    const auto forgedCheck = verifyMinisign(ours, forged, blake2b512OfFile(dir / "package.deb").value());
    ASSERT_FALSE(forgedCheck.ok()) << "a stranger's signature passed";
    EXPECT_NE(forgedCheck.error().find("non valida"), std::string::npos);

    // The trusted comment cannot be changed, e.g. to claim a newer version.
    EXPECT_EQ(verifyError(signer.publicKeyLine(), replaceOnce(signature, "version:0.2.0", "version:9.9.9"), package),
              "Firma dell'aggiornamento non valida: il commento fidato è stato alterato");
}

TEST(Minisign, RefusesMalformedSignaturesAndKeys) {
    TestSigner signer;
    const std::string good = signer.sign("data", kComment);
    std::vector<std::string> lines;
    std::stringstream split(good);
    for (std::string line; std::getline(split, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    // 2 + 8 + 64 = 74 bytes, the right length for a signature line, so this line and the next are
    // refused for their algorithm letters and not for their size.
    const std::string legacyLine = TestSigner::base64("Ed" + std::string(8, 'k') + std::string(64, 's'));
    const std::string unknownLine = TestSigner::base64("XY" + std::string(8, 'k') + std::string(64, 's'));

    // Each case breaks one rule and leaves the earlier ones satisfied. Cutting 4 base64
    // characters, for example, removes 3 bytes and leaves valid base64 of 71 bytes instead of 74,
    // while the added "!" leaves the length right but a foreign character at the end.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "servono quattro righe"},
        {"not a signature", "servono quattro righe"},
        {lines[1], "servono quattro righe"},
        {lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n", "servono quattro righe"},
        {"comment: x\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3], "manca il commento non fidato"},
        {lines[0] + "\n" + lines[1] + "\ncomment: x\n" + lines[3], "manca il commento fidato"},
        {lines[0] + "\n" + lines[1].substr(4) + "\n" + lines[2] + "\n" + lines[3], "non è base64 della lunghezza attesa"},
        {lines[0] + "\n" + lines[1] + "!\n" + lines[2] + "\n" + lines[3], "non è base64"},
        {lines[0] + "\n" + legacyLine + "\n" + lines[2] + "\n" + lines[3], "formato legacy"},
        {lines[0] + "\n" + unknownLine + "\n" + lines[2] + "\n" + lines[3], "algoritmo di firma sconosciuto"},
        {lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3].substr(0, 20), "la firma globale non è base64"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseMinisignSignature(c.text);
        if (parsed.ok()) {
            // Recorded without stopping, so the remaining cases still run; the checks below need
            // an error to look at.
            ADD_FAILURE() << "accepted: " << c.text;
            continue;
        }
        // rfind from position 0 can match only at the start, so this tests for the common prefix.
        EXPECT_EQ(parsed.error().rfind("Firma dell'aggiornamento illeggibile: ", 0), 0u) << parsed.error();
        EXPECT_NE(parsed.error().find(c.error), std::string::npos) << c.text << " → " << parsed.error();
    }

    const std::string keyLine = signer.publicKeyLine();
    // Among these, the shortened key decodes to 39 bytes instead of 42, the signature line is too
    // long with 74, and the last has the right length but "ED" where a key needs "Ed".
    for (const std::string& badKey : {std::string(), std::string("FOLIORAY_UPDATE_PUBKEY_PLACEHOLDER"),
                                      keyLine.substr(0, keyLine.size() - 4), lines[1],
                                      TestSigner::base64("ED" + std::string(40, 'k'))}) {
        EXPECT_FALSE(parseMinisignPublicKey(badKey).ok()) << badKey;
    }
}

// The real minisign tool and our verifier agree on the format.
TEST(Minisign, AcceptsWhatTheMinisignToolSigns) {
    TempDir dir;
    // 70023 bytes, more than one buffer, so our hash in pieces is compared with the tool's own.
    const std::string package = "un pacchetto qualsiasi\n" + std::string(70000, 'p');
    writeFile(dir / "pkg.deb", package);
    // -W makes a key without a password, so the tool doesn't stop to ask for one. -S writes the
    // signature next to the package as pkg.deb.minisig.
    const std::string commands = "cd '" + dir.path().string() +
                                 "' && minisign -G -W -p key.pub -s key.sec >/dev/null"
                                 " && minisign -S -s key.sec -m pkg.deb -t 'version:0.2.0 platform:linux-x86_64' >/dev/null";
    ASSERT_EQ(std::system(commands.c_str()), 0) << "minisign is installed by the Makefile";

    const auto key = parseMinisignPublicKey(readFile(dir / "key.pub"));
    ASSERT_TRUE(key.ok()) << key.error();
    const auto signature = parseMinisignSignature(readFile(dir / "pkg.deb.minisig"));
    ASSERT_TRUE(signature.ok()) << signature.error();
    // The parsed comment must come back without the "trusted comment: " prefix.
    EXPECT_EQ(signature.value().trustedComment, "version:0.2.0 platform:linux-x86_64");
    const auto genuine = verifyMinisign(key.value(), signature.value(), blake2b512OfFile(dir / "pkg.deb").value());
    EXPECT_TRUE(genuine.ok()) << genuine.error();
    // The same key and signature must fail once a byte is added, which shows that the success
    // above depended on the content.
    writeFile(dir / "pkg.deb", package + "!");
    EXPECT_FALSE(verifyMinisign(key.value(), signature.value(), blake2b512OfFile(dir / "pkg.deb").value()).ok());
}

}  // namespace
}  // namespace folioray
