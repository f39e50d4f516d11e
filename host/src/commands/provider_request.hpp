#pragma once

#include <cstring>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "commands/credential_store.hpp"
#include "commands/secret_string.hpp"

namespace folioray {

// What every request to the provider shares, a run as much as a token
// count: the key, the headers, the proxy and the easy handle's options. The
// helpers throw RequestFailure, which the command turns into its Italian
// answer.

inline constexpr std::string_view kSupportedProvider = "anthropic";
inline constexpr std::string_view kAnthropicVersion = "2023-06-01";
inline constexpr std::string_view kAnthropicVersionHeader = "anthropic-version";

// An error body is only read for its message or its first characters.
inline constexpr std::size_t kErrorBodyLimit = 1 << 20;

// libcurl's write callback for a short answer: appends to the std::string
// at `user`, keeping at most kErrorBodyLimit bytes.
size_t collectAnswerBody(char* data, size_t size, size_t count, void* user) noexcept;

class RequestFailure {
public:
    explicit RequestFailure(std::string message) : message(std::move(message)) {}
    std::string message;
};

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// The header list holds the API key: overwrite it before freeing.
struct WipingSlistFree {
    void operator()(curl_slist* list) const {
        for (curl_slist* node = list; node; node = node->next) explicit_bzero(node->data, std::strlen(node->data));
        curl_slist_free_all(list);
    }
};

using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, WipingSlistFree>;

// Refuses a provider we do not speak to, before anything is read or sent.
void requireSupportedProvider(const std::string& provider);

// The key stored for the provider; a missing one is a failure.
SecretString readApiKey(CredentialStore& store, std::stop_token stop);

// x-api-key, anthropic-version and content-type. A key that cannot be a
// header value is refused rather than sent.
HeaderList providerHeaders(const SecretString& key);

template <class Value>
void setOption(CURL* handle, CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw RequestFailure(std::string("Errore inizializzazione HTTP client: ") + curl_easy_strerror(code));
}

// A new easy handle set up to GET `url` with `headers`, as providerPost sets
// up its POST. `headers`, `errorText` and `stop` must outlive the handle.
EasyHandle providerGet(const std::string& url, const HeaderList& headers, char* errorText, const std::stop_token* stop);

// A new easy handle set up to POST `body` to `url` with `headers`, through
// the proxy the environment names for `url`, stopping once `stop` is
// requested. `body`, `headers`, `errorText` (CURL_ERROR_SIZE bytes) and
// `stop` must outlive the handle. The caller adds what reads the answer.
EasyHandle providerPost(const std::string& url, const std::string& body, const HeaderList& headers,
                        char* errorText, const std::stop_token* stop);

// The Italian message for a transfer that libcurl ended with `code`.
// `answered`: the status line and headers had arrived, with `status`.
std::string transferFailureMessage(CURLcode code, const char* errorText, bool answered, long status);

}  // namespace folioray
