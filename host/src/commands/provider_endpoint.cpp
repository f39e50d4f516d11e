#include "commands/provider_endpoint.hpp"

#include "core/url_parts.hpp"

namespace folioray {

namespace {

[[noreturn]] void failAt(std::string_view where, const std::string& detail) {
    throw JsonShapeError("`" + std::string(where) + "`: " + detail);
}

template <class J>
void readImpl(const J& value, ProviderEndpoint& out) {
    requireObject(value);
    ProviderEndpoint read;
    const std::string protocol = requiredMember<std::string>(value, "protocol");
    if (protocol == "anthropic") read.protocol = ProviderProtocol::anthropic;
    else if (protocol == "openai-compatible") read.protocol = ProviderProtocol::openAiCompatible;
    else failAt("protocol", "valore non valido: \"" + protocol + "\", atteso \"anthropic\" o \"openai-compatible\"");
    const auto base = providerBaseUrl(requiredMember<std::string>(value, "baseUrl"));
    if (!base) failAt("baseUrl", "indirizzo non valido: atteso http:// o https://, senza credenziali, query o frammento");
    read.baseUrl = *base;
    read.keyRequired = requiredMember<bool>(value, "keyRequired");
    out = std::move(read);
}

}  // namespace

void readProviderEndpoint(const nlohmann::json& value, ProviderEndpoint& out) { readImpl(value, out); }
void readProviderEndpoint(const nlohmann::ordered_json& value, ProviderEndpoint& out) { readImpl(value, out); }

std::optional<std::string> providerBaseUrl(std::string_view url) {
    const auto parts = parseUrl(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return std::nullopt;
    if (!parts->user.empty() || parts->hasPassword || url.find('@') != std::string_view::npos) return std::nullopt;
    if (url.find_first_of("?# \t\r\n") != std::string_view::npos) return std::nullopt;
    while (url.ends_with('/')) url.remove_suffix(1);
    return std::string(url);
}

std::string messagesUrl(const ProviderEndpoint& endpoint) { return endpoint.baseUrl + "/messages"; }
std::string chatCompletionsUrl(std::string_view baseUrl) { return std::string(baseUrl) + "/chat/completions"; }
std::string openAiModelsUrl(std::string_view baseUrl) { return std::string(baseUrl) + "/models"; }

}  // namespace folioray
