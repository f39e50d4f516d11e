#include "commands/prompt_execution.hpp"

#include <chrono>
#include <cstring>
#include <exception>
#include <memory>

#include <curl/curl.h>

#include "commands/execution_events.hpp"
#include "commands/proxy_settings.hpp"
#include "commands/sse_stream_parser.hpp"
#include "commands/status_error_message.hpp"

namespace folioray {

namespace {

// An error body is only read for its message or its first characters.
constexpr std::size_t kErrorBodyLimit = 1 << 20;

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

class RunFailure {
public:
    explicit RunFailure(std::string message) : message(std::move(message)) {}
    std::string message;
};

// A header value may not carry control characters: a line break would let
// the stored key add headers of its own.
bool isHeaderValue(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

// State shared with libcurl's callbacks for one transfer.
struct Transfer {
    CURL* handle = nullptr;
    std::stop_token stop;
    SseStreamParser parser;
    SseStreamParser::DeltaHandler onDelta;
    long status = 0;
    bool headersDone = false;
    std::string errorBody;
    std::optional<std::string> failure;  // provider error event or our own fault

    bool isSuccessStatus() const { return status >= 200 && status <= 299; }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) {
            t.status = code;
            t.headersDone = true;
        }
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (length == 0) return 0;
    if (t.stop.stop_requested()) return CURL_WRITEFUNC_ERROR;
    try {
        if (t.status == 0) curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &t.status);
        if (!t.isSuccessStatus()) {
            if (t.errorBody.size() < kErrorBodyLimit)
                t.errorBody.append(data, std::min(length, kErrorBodyLimit - t.errorBody.size()));
            return length;
        }
        if (auto failure = t.parser.feed(std::string_view(data, length), t.onDelta)) {
            t.failure = std::move(failure);
            return CURL_WRITEFUNC_ERROR;  // the rest of the stream is not read
        }
        return length;
    } catch (const std::exception& e) {
        t.failure = std::string("Errore interno: ") + e.what();
    } catch (...) {
        t.failure = "Errore interno";
    }
    return CURL_WRITEFUNC_ERROR;
}

// libcurl calls this at least about once a second, also while the stream is
// silent: the way a stop request reaches a transfer that waits.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

template <class Value>
void setOption(CURL* handle, CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw RunFailure(std::string("Errore inizializzazione HTTP client: ") + curl_easy_strerror(code));
}

HeaderList requestHeaders(const SecretString& key) {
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
        if (!extended) throw RunFailure("Errore inizializzazione HTTP client: memoria esaurita");
        (void)list.release();
        list.reset(extended);
    }
    return list;
}

SecretString readApiKey(CredentialStore& store, std::stop_token stop) {
    auto entry = store.open(kCredentialService, kSupportedProvider);
    if (!entry) throw RunFailure(entry.error());
    auto secret = entry.value()->secret(stop);
    if (!secret) throw RunFailure(secret.error());
    if (!secret.value())
        throw RunFailure("Nessuna chiave API configurata per '" + std::string(kSupportedProvider) + "'");
    return std::move(*secret.value());
}

class Execution {
public:
    Execution(const PromptRequest& request, const std::string& apiUrl, CredentialStore& store, EventSink& events,
              std::stop_token stop)
        : request_(request), apiUrl_(apiUrl), store_(store), events_(events), stop_(std::move(stop)),
          names_(request.executionId), start_(std::chrono::steady_clock::now()) {}

    Result<void> run() {
        try {
            const StreamStats stats = stream();
            if (stop_.stop_requested()) return abandoned();
            const auto elapsed = std::chrono::steady_clock::now() - start_;
            const auto durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
            emit(names_.done, executionStatsJson(stats, static_cast<std::uint64_t>(durationMs)));
            return {};
        } catch (const RunFailure& failure) {
            return fail(failure.message);
        } catch (const std::exception& e) {
            return fail(std::string("Errore interno: ") + e.what());
        }
    }

private:
    static Error abandoned() { return Error{"Esecuzione interrotta: Folioray si sta chiudendo"}; }

    Result<void> fail(const std::string& message) {
        if (stop_.stop_requested()) return abandoned();
        emit(names_.error, errorJson(message));
        return Error{message};
    }

    // Sending fails only when no page can receive the event; the run goes on.
    void emit(const std::string& name, PageJson payload) {
        try {
            events_.emit(name, std::move(payload));
        } catch (...) {
        }
    }

    StreamStats stream() {
        if (request_.provider != kSupportedProvider)
            throw RunFailure("Provider '" + request_.provider + "' non supportato in Fase 4");
        const SecretString key = readApiKey(store_, stop_);
        if (stop_.stop_requested()) return {};
        const std::string body = buildRequestBody(request_.model, request_.prompt, request_.options);

        if (!isHeaderValue(key.view()))
            throw RunFailure("Connessione fallita: la chiave API salvata contiene caratteri non ammessi in un'intestazione HTTP");
        const HeaderList headers = requestHeaders(key);
        const ProxySettings proxy = proxyFromEnvironment(apiUrl_, readProcessEnvironment);
        Transfer transfer;
        transfer.stop = stop_;
        transfer.onDelta = [this](std::string text) {
            if (!stop_.stop_requested()) emit(names_.delta, deltaJson(std::move(text)));
        };
        char errorText[CURL_ERROR_SIZE] = {};

        // Declared after everything it points to, so it is cleaned up first.
        EasyHandle handle(curl_easy_init());
        if (!handle) throw RunFailure("Errore inizializzazione HTTP client: impossibile creare il client");
        transfer.handle = handle.get();

        CURL* h = handle.get();
        setOption(h, CURLOPT_URL, apiUrl_.c_str());
        setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
        setOption(h, CURLOPT_NOSIGNAL, 1L);
        setOption(h, CURLOPT_POST, 1L);
        setOption(h, CURLOPT_POSTFIELDS, body.data());
        setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        setOption(h, CURLOPT_HTTPHEADER, headers.get());
        // An empty proxy means none: libcurl must not pick one from the
        // environment by rules of its own.
        setOption(h, CURLOPT_PROXY, proxy.proxy.c_str());
        setOption(h, CURLOPT_NOPROXY, proxy.noProxy.c_str());
        setOption(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // Finds a peer that vanished without closing; no limit on a slow answer.
        setOption(h, CURLOPT_TCP_KEEPALIVE, 1L);
        setOption(h, CURLOPT_ERRORBUFFER, errorText);
        setOption(h, CURLOPT_HEADERFUNCTION, onHeader);
        setOption(h, CURLOPT_HEADERDATA, &transfer);
        setOption(h, CURLOPT_WRITEFUNCTION, onBody);
        setOption(h, CURLOPT_WRITEDATA, &transfer);
        setOption(h, CURLOPT_NOPROGRESS, 0L);
        setOption(h, CURLOPT_XFERINFOFUNCTION, onProgress);
        setOption(h, CURLOPT_XFERINFODATA, &transfer);

        const CURLcode code = curl_easy_perform(h);
        if (stop_.stop_requested()) return {};
        if (transfer.failure) throw RunFailure(*transfer.failure);

        if (code != CURLE_OK) {
            const std::string clientText = errorText[0] ? std::string(errorText) : curl_easy_strerror(code);
            if (!transfer.headersDone) throw RunFailure("Connessione fallita: " + clientText);
            if (transfer.isSuccessStatus()) throw RunFailure("Connessione interrotta: " + clientText);
            throw RunFailure(statusErrorMessage(transfer.status, {}));  // an unreadable body counts as empty
        }
        if (transfer.status == 0) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.status);
        if (!transfer.isSuccessStatus()) throw RunFailure(statusErrorMessage(transfer.status, transfer.errorBody));
        // A tail without a line feed is not a complete event and is dropped.
        return transfer.parser.stats();
    }

    const PromptRequest& request_;
    const std::string& apiUrl_;
    CredentialStore& store_;
    EventSink& events_;
    std::stop_token stop_;
    ExecutionEventNames names_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

Result<void> runPromptExecution(const PromptRequest& request, const std::string& apiUrl, CredentialStore& store,
                                EventSink& events, std::stop_token stop) {
    return Execution(request, apiUrl, store, events, std::move(stop)).run();
}

}  // namespace folioray
