#include "commands/model_list.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include <nlohmann/json.hpp>

#include "commands/provider_json.hpp"
#include "commands/provider_request.hpp"
#include "commands/status_error_message.hpp"

namespace folioray {

namespace {

using nlohmann::json;

constexpr std::string_view kUnreadableAnswer = "Risposta del provider non leggibile: manca l'elenco dei modelli";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string fetchPage(const ProviderTarget& target, const std::string& url, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds connect, const std::stop_token& stop) {
    HttpRequest request;
    request.url = url;
    request.headers = requestHeaders(target);
    request.limits = {.total = timeout, .connect = connect, .idleWhenOff = {}};
    return shortCall(target, request, stop);
}

// The Chat Completions list: one page, each model named by its id.
std::vector<ModelInfo> listOpenAiModels(const ProviderTarget& target, const ShortCallLimits& limits,
                                        const std::stop_token& stop) {
    const std::string answer = fetchPage(target, openAiModelsUrl(target.url), limits.total, limits.connect, stop);
    if (stop.stop_requested()) return {};
    auto read = modelPageFromAnswer(answer);
    if (!read) throw RequestFailure(std::string(kUnreadableAnswer));
    for (auto& model : read->models) model.name = model.id;
    return std::move(read->models);
}

std::vector<ModelInfo> listAll(const std::string& provider, const std::optional<ProviderEndpoint>& endpoint,
                               const std::string& apiUrl, CredentialStore& store, const ShortCallLimits& limits,
                               const std::stop_token& stop) {
    const ProviderTarget target = resolveProvider(provider, endpoint, apiUrl, store, stop);
    if (stop.stop_requested()) return {};
    if (target.protocol == ProviderProtocol::openAiCompatible) return listOpenAiModels(target, limits, stop);
    const std::string url = modelsUrl(target.url);
    const auto deadline = std::chrono::steady_clock::now() + limits.total;

    std::vector<ModelInfo> models;
    std::optional<std::string> afterId;
    for (unsigned page = 0; page < kMaxModelPages; ++page) {
        // The whole list shares one time limit; libcurl takes 0 as none.
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        const std::string answer =
            fetchPage(target, modelPageUrl(url, afterId), std::max(left, milliseconds(1)), limits.connect, stop);
        if (stop.stop_requested()) return {};
        auto read = modelPageFromAnswer(answer);
        if (!read) throw RequestFailure(std::string(kUnreadableAnswer));
        models.insert(models.end(), std::make_move_iterator(read->models.begin()),
                      std::make_move_iterator(read->models.end()));
        // A cursor that does not move would give the same page again.
        if (!read->nextAfterId || read->nextAfterId == afterId) break;
        afterId = std::move(read->nextAfterId);
    }
    return models;
}

}  // namespace

std::string modelsUrl(std::string_view apiUrl) {
    while (apiUrl.ends_with('/')) apiUrl.remove_suffix(1);
    const auto slash = apiUrl.rfind('/');
    const auto schemeEnd = apiUrl.find("://");
    // A bare origin has no last segment to replace.
    if (slash == std::string_view::npos || (schemeEnd != std::string_view::npos && slash < schemeEnd + 3))
        return std::string(apiUrl) + "/v1/models";
    return std::string(apiUrl.substr(0, slash)) + "/models";
}

std::string modelPageUrl(std::string_view modelsUrl, const std::optional<std::string>& afterId) {
    std::string url = std::string(modelsUrl) + "?limit=" + std::to_string(kModelPageSize);
    if (afterId) url += "&after_id=" + percentEncoded(*afterId);
    return url;
}

std::optional<ModelPage> modelPageFromAnswer(std::string_view body) {
    const json answer = json::parse(body, nullptr, /*allow_exceptions=*/false);
    static const json::json_pointer kData("/data"), kId("/id"), kName("/display_name"), kHasMore("/has_more"),
        kLastId("/last_id");
    const json* data = answer.is_object() ? jsonAt(answer, kData) : nullptr;
    if (!data || !data->is_array()) return std::nullopt;
    ModelPage page;
    for (const json& entry : *data) {
        const std::string* id = entry.is_object() ? stringAt(entry, kId) : nullptr;
        if (!id || id->empty()) continue;
        const std::string* name = stringAt(entry, kName);
        page.models.push_back({*id, name && !name->empty() ? *name : *id});
    }
    const json* hasMore = jsonAt(answer, kHasMore);
    if (hasMore && hasMore->is_boolean() && hasMore->get<bool>()) {
        if (const std::string* last = stringAt(answer, kLastId); last && !last->empty()) page.nextAfterId = *last;
        else if (!page.models.empty()) page.nextAfterId = page.models.back().id;
    }
    return page;
}

PageJson modelListJson(const std::vector<ModelInfo>& models) {
    PageJson list = PageJson::array();
    for (const auto& model : models) list.push_back({{"id", model.id}, {"name", model.name}});
    return list;
}

Result<std::vector<ModelInfo>> listProviderModels(const std::string& provider,
                                                  const std::optional<ProviderEndpoint>& endpoint,
                                                  const std::string& apiUrl, CredentialStore& store,
                                                  const ShortCallLimits& limits, std::stop_token stop) {
    try {
        return listAll(provider, endpoint, apiUrl, store, limits, stop);
    } catch (const RequestFailure& failure) {
        return Error{failure.message};
    } catch (const std::exception& e) {
        return Error{std::string("Errore interno: ") + e.what()};
    }
}

}  // namespace folioray
