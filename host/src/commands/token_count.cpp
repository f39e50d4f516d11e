/*
 * Asks the provider for a prompt's input token count in one short blocking call. The inner
 * function resolves the target, posts the body to the address derived from the target's own, and
 * reads the number from the answer. It signals trouble by throwing, and countPromptTokens turns
 * the exceptions into Error values. After a stop request it returns 0, which callers must tell
 * from a real count by checking their stop token.
 */
#include "commands/token_count.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "commands/provider_json.hpp"
#include "commands/provider_request.hpp"
#include "commands/status_error_message.hpp"

namespace folioray {

namespace {

constexpr std::string_view kCountUnavailable = "Conteggio dei token non disponibile per questo provider.";
constexpr std::string_view kUnreadableAnswer =
    "Risposta del provider non leggibile: manca il numero di token in ingresso";

std::uint64_t count(const PromptInput& input, const std::string& apiUrl, CredentialStore& store,
                    const TokenCountLimits& limits, const std::stop_token& stop) {
    // Refused before resolveProvider, so neither the credential store nor the network is used for
    // it.
    if (input.provider != kAnthropicProvider && input.endpoint &&
        input.endpoint->protocol == ProviderProtocol::openAiCompatible)
        throw RequestFailure(std::string(kCountUnavailable));
    const ProviderTarget target = resolveProvider(input.provider, input.endpoint, apiUrl, store, stop);
    if (stop.stop_requested()) return 0;
    HttpRequest request;
    request.method = "POST";
    request.url = countTokensUrl(target.url);
    request.headers = requestHeaders(target);
    request.body = buildCountTokensBody(input);
    request.limits = {.total = limits.total, .connect = limits.connect, .idleWhenOff = {}};
    const std::string answer = shortCall(target, request, stop);
    // Checked before parsing, so an abandoned call is not reported as an unreadable answer.
    if (stop.stop_requested()) return 0;
    const auto tokens = inputTokensFromAnswer(answer);
    if (!tokens) throw RequestFailure(std::string(kUnreadableAnswer));
    return *tokens;
}

}  // namespace

// Strips all trailing slashes first: "messages//" becomes "messages/count_tokens".
std::string countTokensUrl(std::string_view apiUrl) {
    while (apiUrl.ends_with('/')) apiUrl.remove_suffix(1);
    return std::string(apiUrl) + "/count_tokens";
}

std::optional<std::uint64_t> inputTokensFromAnswer(std::string_view body) {
    const auto answer = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    static const nlohmann::json::json_pointer kInputTokens("/input_tokens");
    const nlohmann::json* tokens = answer.is_object() ? jsonAt(answer, kInputTokens) : nullptr;
    // Accepts 0 but refuses -4, 2.5 and "9". Text that is not JSON parses to a discarded value,
    // which is no object and so ends here too.
    if (!tokens || !tokens->is_number_unsigned()) return std::nullopt;
    return tokens->get<std::uint64_t>();
}

// A RequestFailure keeps its text; other standard exceptions get a prefix.
Result<std::uint64_t> countPromptTokens(const PromptInput& input, const std::string& apiUrl, CredentialStore& store,
                                        const TokenCountLimits& limits, std::stop_token stop) {
    try {
        return count(input, apiUrl, store, limits, stop);
    } catch (const RequestFailure& failure) {
        return Error{failure.message};
    } catch (const std::exception& e) {
        return Error{std::string("Errore interno: ") + e.what()};
    }
}

}  // namespace folioray
