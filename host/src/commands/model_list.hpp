#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "commands/credential_store.hpp"
#include "commands/provider_endpoint.hpp"
#include "commands/short_call_limits.hpp"
#include "core/page_json.hpp"
#include "core/result.hpp"

namespace folioray {

// One model the provider offers: its id and the name it shows.
struct ModelInfo {
    std::string id;
    std::string name;

    bool operator==(const ModelInfo&) const = default;
};

// One page of the provider's model list, and where the next one starts.
struct ModelPage {
    std::vector<ModelInfo> models;
    std::optional<std::string> nextAfterId;
};

// Models asked for per page (the provider's most), and how many pages are
// followed at most, so that a provider that always has more cannot hold the
// call forever.
inline constexpr unsigned kModelPageSize = 1000;
inline constexpr unsigned kMaxModelPages = 20;

// The models endpoint beside the run endpoint `apiUrl`: …/v1/messages gives
// …/v1/models.
std::string modelsUrl(std::string_view apiUrl);

// The URL of the page after `afterId` (the first page without one).
std::string modelPageUrl(std::string_view modelsUrl, const std::optional<std::string>& afterId);

// The page the provider answered; nothing when it holds no `data` array.
// Entries without a string id are skipped; a missing display name is the id.
std::optional<ModelPage> modelPageFromAnswer(std::string_view body);

// [{"id": …, "name": …}, …] for the page.
PageJson modelListJson(const std::vector<ModelInfo>& models);

// Every model the provider lists for the stored key, page after page, with
// the run's headers and proxy. Errors are the Italian texts a run gets. A
// stop request abandons the call; what it returns then is not to be answered.
//
// Runs on a worker thread; blocks for at most about `limits.total` after the
// key has been read, over all pages.
// With an OpenAI-compatible endpoint: GET {baseUrl}/models, one page.
Result<std::vector<ModelInfo>> listProviderModels(const std::string& provider,
                                                  const std::optional<ProviderEndpoint>& endpoint,
                                                  const std::string& apiUrl, CredentialStore& store,
                                                  const ShortCallLimits& limits, std::stop_token stop);

}  // namespace folioray
