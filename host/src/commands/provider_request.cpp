#include "commands/provider_request.hpp"

#include <algorithm>

#include "commands/proxy_settings.hpp"
#include "commands/status_error_message.hpp"

namespace folioray {

namespace {

// A header value may not carry control characters: a line break would let
// the stored key add headers of its own.
bool isHeaderValue(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

// libcurl calls this at least about once a second, also while the peer is
// silent: the way a stop request reaches a transfer that waits.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

}  // namespace

size_t collectAnswerBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& body = *static_cast<std::string*>(user);
    const size_t length = size * count;
    try {
        if (body.size() < kErrorBodyLimit) body.append(data, std::min(length, kErrorBodyLimit - body.size()));
    } catch (...) {
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

void requireSupportedProvider(const std::string& provider) {
    if (provider != kSupportedProvider) throw RequestFailure("Provider '" + provider + "' non supportato in Fase 4");
}

SecretString readApiKey(CredentialStore& store, std::stop_token stop) {
    auto entry = store.open(kCredentialService, kSupportedProvider);
    if (!entry) throw RequestFailure(entry.error());
    auto secret = entry.value()->secret(stop);
    if (!secret) throw RequestFailure(secret.error());
    if (!secret.value())
        throw RequestFailure("Nessuna chiave API configurata per '" + std::string(kSupportedProvider) + "'");
    return std::move(*secret.value());
}

HeaderList providerHeaders(const SecretString& key) {
    if (!isHeaderValue(key.view()))
        throw RequestFailure("Connessione fallita: la chiave API salvata contiene caratteri non ammessi in un'intestazione HTTP");
    // "name;" sends a header with an empty value; "name: " would drop it.
    std::string keyHeader;
    keyHeader.reserve(16 + key.view().size());  // no reallocation leaves a copy behind
    if (key.empty()) keyHeader.append("x-api-key;");
    else keyHeader.append("x-api-key: ").append(key.view());
    const SecretString keyLine(std::move(keyHeader));
    HeaderList list;
    const std::string versionLine = std::string(kAnthropicVersionHeader) + ": " + std::string(kAnthropicVersion);
    for (const char* line : {keyLine.c_str(), versionLine.c_str(), "content-type: application/json", "Expect:"}) {
        curl_slist* extended = curl_slist_append(list.get(), line);
        if (!extended) throw RequestFailure("Errore inizializzazione HTTP client: memoria esaurita");
        (void)list.release();
        list.reset(extended);
    }
    return list;
}

EasyHandle providerGet(const std::string& url, const HeaderList& headers, char* errorText, const std::stop_token* stop) {
    const ProxySettings proxy = proxyFromEnvironment(url, readProcessEnvironment);
    EasyHandle handle(curl_easy_init());
    if (!handle) throw RequestFailure("Errore inizializzazione HTTP client: impossibile creare il client");
    CURL* h = handle.get();
    setOption(h, CURLOPT_URL, url.c_str());
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    setOption(h, CURLOPT_HTTPHEADER, headers.get());
    // An empty proxy means none: libcurl must not pick one from the
    // environment by rules of its own. It copies both strings.
    setOption(h, CURLOPT_PROXY, proxy.proxy.c_str());
    setOption(h, CURLOPT_NOPROXY, proxy.noProxy.c_str());
    setOption(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    setOption(h, CURLOPT_ERRORBUFFER, errorText);
    setOption(h, CURLOPT_NOPROGRESS, 0L);
    setOption(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    setOption(h, CURLOPT_XFERINFODATA, stop);
    return handle;
}

EasyHandle providerPost(const std::string& url, const std::string& body, const HeaderList& headers,
                        char* errorText, const std::stop_token* stop) {
    EasyHandle handle = providerGet(url, headers, errorText, stop);
    CURL* h = handle.get();
    setOption(h, CURLOPT_POST, 1L);
    setOption(h, CURLOPT_POSTFIELDS, body.data());
    setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return handle;
}

std::string transferFailureMessage(CURLcode code, const char* errorText, bool answered, long status) {
    const std::string clientText = errorText[0] ? std::string(errorText) : curl_easy_strerror(code);
    if (!answered) return "Connessione fallita: " + clientText;
    if (status >= 200 && status <= 299) return "Connessione interrotta: " + clientText;
    return statusErrorMessage(status, {});  // an unreadable body counts as empty
}

}  // namespace folioray
