/*
 * Runs requireSignedRelease over a table of trusted comments and checks both the verdict and the
 * wording of each refusal. A separate test feeds trustedCommentFields an untidy comment to pin
 * down how it splits tokens.
 */
#include "plugins/updater/signed_release.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

struct Case {
    const char* trustedComment;
    const char* refusal;  // part of the error text; null when accepted
};

TEST(SignedRelease, OnlyTheOfferedNewerVersionForThisPlatformIsAccepted) {
    // The offer lies above the installed version, so the two version checks can be told apart:
    // 0.4.0 is newer and fails only against the offer, while 0.1.0 fails both and must get the
    // "not newer" text.
    const auto offered = *SemanticVersion::parse("0.3.0");
    const auto current = *SemanticVersion::parse("0.2.0");
    const Case cases[] = {
        {"timestamp:1700000000\tfile:folioray.deb\tversion:0.3.0\tplatform:linux-x86_64", nullptr},
        {"version:0.3.0 platform:linux-x86_64", nullptr},
        {"version:v0.3.0+build.7 platform:linux-x86_64", nullptr},
        {"timestamp:1700000000\tfile:folioray.deb", "la firma non indica la versione"},
        {"version:0.3 platform:linux-x86_64", "la versione firmata \"0.3\" non è valida"},
        // an old, genuinely signed package passed off as new
        {"version:0.1.0 platform:linux-x86_64", "è la versione 0.1.0, non più recente di quella installata (0.2.0)"},
        {"version:0.2.0 platform:linux-x86_64", "non più recente di quella installata"},
        {"version:0.4.0 platform:linux-x86_64", "è la versione 0.4.0, ma il manifesto annuncia la 0.3.0"},
        {"version:0.3.0", "la firma non indica la piattaforma"},
        {"version:0.3.0 platform:linux-aarch64", "è per linux-aarch64, non per questa piattaforma (linux-x86_64)"},
        {"version:0.3.0 platform:linux-x86_64-extra", "non per questa piattaforma"},
    };
    // All rows run even when one fails, and the comment or error text in the message shows which
    // row it was.
    for (const auto& c : cases) {
        const auto judged = requireSignedRelease(c.trustedComment, offered, current, "linux-x86_64");
        if (!c.refusal) {
            EXPECT_TRUE(judged.ok()) << c.trustedComment << " → " << judged.error();
            continue;
        }
        // An unexpected acceptance is recorded and the row left, since the checks below read an
        // error that would not exist.
        if (judged.ok()) {
            ADD_FAILURE() << "accepted: " << c.trustedComment;
            continue;
        }
        EXPECT_NE(judged.error().find(c.refusal), std::string::npos) << judged.error();
        // rfind with position 0 can match only at the start, so this requires the message to begin
        // with the common prefix.
        EXPECT_EQ(judged.error().rfind("Aggiornamento rifiutato: ", 0), 0u) << judged.error();
    }
}

TEST(SignedRelease, TrustedCommentFieldsAreSplitOnSpacesAndTabs) {
    // Six tokens or fewer remain after splitting on runs of blanks: "hashed" has no colon and ":x"
    // has no key, so three fields are kept. The second colon in "file:a:b.deb" stays in the value.
    const auto fields = trustedCommentFields("  timestamp:17\tfile:a:b.deb  hashed version:1.0.0 :x ");
    EXPECT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields.at("timestamp"), "17");
    EXPECT_EQ(fields.at("file"), "a:b.deb");
    EXPECT_EQ(fields.at("version"), "1.0.0");
}

}  // namespace
}  // namespace folioray
