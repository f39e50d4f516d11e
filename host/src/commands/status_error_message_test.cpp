/*
 * Runs a table of statuses and bodies through statusErrorMessage and compares the whole returned
 * string, so any change to the wording or to the choice of branch needs a change here.
 */
#include "commands/status_error_message.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

struct StatusCase {
    const char* name;
    long status;
    std::string body;
    std::string message;
};

// Makes GoogleTest show the case name when a row fails, not the struct's bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusErrorMessage : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusErrorMessage, GivesTheItalianTextForTheStatus) {
    EXPECT_EQ(statusErrorMessage(GetParam().status, GetParam().body), GetParam().message);
}

// Also given to statuses with a fixed text, where the expected string shows that the provider's
// message is left out.
const std::string kProviderJson = R"({"type":"error","error":{"type":"x","message":"Troppe richieste"}})";
// The change of letter at 150 makes the cut visible: the first 200 characters are 150 a's and 50
// b's.
const std::string k300 = std::string(150, 'a') + std::string(150, 'b');
// 300 two-byte characters: the cut is by character, not by byte.
std::string repeated(const std::string& s, int n) {
    // Whole copies are appended, so a two-byte character stays intact: 300 copies of è are 600
    // bytes, and the expected 200 copies are 400.
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The 429 rows cover a usable message, a body that isn't JSON and a message of the wrong type; the
// last two share the fallback text.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusErrorMessage,
    testing::Values(
        StatusCase{"Unauthorized", 401, kProviderJson,
                   "Chiave API non valida o scaduta. Controlla Impostazioni → API Keys."},
        StatusCase{"Forbidden", 403, kProviderJson, "Accesso negato (403). La chiave non ha permesso per questo modello."},
        StatusCase{"NotFound", 404, "", "Endpoint o modello non trovato (404)."},
        StatusCase{"RateLimitWithMessage", 429, kProviderJson, "Rate limit raggiunto: Troppe richieste"},
        StatusCase{"RateLimitWithoutMessage", 429, "slow down", "Rate limit raggiunto: riprova fra qualche secondo"},
        StatusCase{"RateLimitMessageNotString", 429, R"({"error":{"message":42}})",
                   "Rate limit raggiunto: riprova fra qualche secondo"},
        StatusCase{"ServerError", 500, kProviderJson, "Errore server provider (500). Riprova fra qualche minuto."},
        StatusCase{"Unavailable", 503, "", "Errore server provider (503). Riprova fra qualche minuto."},
        StatusCase{"OverloadedNonStandard", 529, "", "Errore server provider (529). Riprova fra qualche minuto."},
        StatusCase{"OtherWithProviderMessage", 400, R"({"error":{"message":"max_tokens: troppo alto"}})",
                   "HTTP 400: max_tokens: troppo alto"},
        StatusCase{"OtherLongNonJsonCutAt200", 418, k300, "HTTP 418: " + k300.substr(0, 200)},
        StatusCase{"OtherCutCountsCharacters", 418, repeated("\xC3\xA8", 300), "HTTP 418: " + repeated("\xC3\xA8", 200)},
        StatusCase{"OtherInvalidUtf8Replaced", 418, "a\xFF", "HTTP 418: a\xEF\xBF\xBD"},
        StatusCase{"OtherEmptyBody", 302, "", "HTTP 302: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace folioray
