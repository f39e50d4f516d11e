/*
 * Turns a failed HTTP status into the text shown to the user. The body is decoded first, then
 * searched for a provider message, which only the 429 and fallback branches use.
 */
#include "commands/status_error_message.hpp"

#include <optional>

#include "commands/provider_json.hpp"
#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

constexpr std::size_t kBodyExcerptScalars = 200;

std::optional<std::string> providerMessage(std::string_view text) {
    static const nlohmann::json::json_pointer kMessage("/error/message");
    // With exceptions off, a body that isn't JSON gives a discarded value instead of throwing.
    const auto body = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    const std::string* message = stringAt(body, kMessage);
    return message ? std::optional<std::string>(*message) : std::nullopt;
}

}  // namespace

std::string statusErrorMessage(long status, std::string_view body) {
    const std::string text = decodeUtf8Lossy(body);
    const std::optional<std::string> message = providerMessage(text);

    if (status == 401) return "Chiave API non valida o scaduta. Controlla Impostazioni → API Keys.";
    if (status == 403) return "Accesso negato (403). La chiave non ha permesso per questo modello.";
    if (status == 404) return "Endpoint o modello non trovato (404).";
    if (status == 429) return "Rate limit raggiunto: " + message.value_or("riprova fra qualche secondo");
    // Takes the whole range, so non-standard codes such as 529 are covered.
    if (status >= 500 && status <= 599)
        return "Errore server provider (" + std::to_string(status) + "). Riprova fra qualche minuto.";
    // The provider's message is used in full; only a raw body is cut.
    return "HTTP " + std::to_string(status) + ": " +
           (message ? *message : std::string(firstScalars(text, kBodyExcerptScalars)));
}

}  // namespace folioray
