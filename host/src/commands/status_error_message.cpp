#include "commands/status_error_message.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

constexpr std::size_t kBodyExcerptScalars = 200;

std::optional<std::string> providerMessage(std::string_view text) {
    const auto body = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object()) return std::nullopt;
    auto error = body.find("error");
    if (error == body.end() || !error->is_object()) return std::nullopt;
    auto message = error->find("message");
    if (message == error->end() || !message->is_string()) return std::nullopt;
    return message->get<std::string>();
}

}  // namespace

std::string statusErrorMessage(long status, std::string_view body) {
    const std::string text = decodeUtf8Lossy(body);
    const std::optional<std::string> message = providerMessage(text);

    if (status == 401) return "Chiave API non valida o scaduta. Controlla Impostazioni → API Keys.";
    if (status == 403) return "Accesso negato (403). La chiave non ha permesso per questo modello.";
    if (status == 404) return "Endpoint o modello non trovato (404).";
    if (status == 429) return "Rate limit raggiunto: " + message.value_or("riprova fra qualche secondo");
    if (status >= 500 && status <= 599)
        return "Errore server provider (" + std::to_string(status) + "). Riprova fra qualche minuto.";
    return "HTTP " + std::to_string(status) + ": " +
           (message ? *message : std::string(firstScalars(text, kBodyExcerptScalars)));
}

}  // namespace folioray
