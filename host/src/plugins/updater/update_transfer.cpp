#include "plugins/updater/update_transfer.hpp"

#include <exception>
#include <memory>

#include <curl/curl.h>

namespace folioray {

namespace {

constexpr std::size_t kManifestLimit = 1 << 20;

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

// State shared with libcurl's callbacks for one transfer.
struct Transfer {
    CURL* handle = nullptr;
    std::stop_token stop;
    const DownloadSink* sink = nullptr;
    const DownloadObserver* observer = nullptr;
    bool started = false;
    std::uint64_t received = 0;
    std::optional<std::string> failure;  // from the sink or the observer

    void start() {
        if (started) return;
        started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (observer && observer->started)
            observer->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                          : std::nullopt);
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.stop.stop_requested()) return CURL_WRITEFUNC_ERROR;
    try {
        t.start();
        if (auto stored = (*t.sink)(std::string_view(data, length)); !stored) {
            t.failure = stored.error();
            return CURL_WRITEFUNC_ERROR;
        }
        t.received += length;
        if (t.observer && t.observer->chunk) t.observer->chunk(length);
        return length;
    } catch (const std::exception& e) {
        t.failure = std::string("Errore interno: ") + e.what();
    } catch (...) {
        t.failure = "Errore interno";
    }
    return CURL_WRITEFUNC_ERROR;
}

// Called about once a second even while nothing arrives: where a stop
// request reaches a transfer that waits.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

enum class Purpose { manifest, package };

// Runs one GET, feeding the body to the transfer's sink.
Result<void> perform(const std::string& url, Transfer& transfer, Purpose purpose) {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) return Error{"Errore inizializzazione HTTP client"};
    EasyHandle handle(curl_easy_init());
    if (!handle) return Error{"Errore inizializzazione HTTP client: impossibile creare il client"};
    CURL* h = handle.get();
    transfer.handle = h;
    char errorText[CURL_ERROR_SIZE] = {};

    // The first option libcurl refuses stops the set-up.
    CURLcode setup = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK) setup = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FAILONERROR, 1L);
    set(CURLOPT_CONNECTTIMEOUT, 15L);
    // A stalled download ends; a slow one goes on.
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, 60L);
    if (purpose == Purpose::manifest) {
        set(CURLOPT_TIMEOUT, 30L);
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kManifestLimit));
    }
    set(CURLOPT_USERAGENT, "Folioray-Updater");
    set(CURLOPT_ERRORBUFFER, errorText);
    set(CURLOPT_WRITEFUNCTION, onBody);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, onProgress);
    set(CURLOPT_XFERINFODATA, &transfer);
    if (setup != CURLE_OK)
        return Error{std::string("Errore inizializzazione HTTP client: ") + curl_easy_strerror(setup)};

    const CURLcode code = curl_easy_perform(h);
    if (transfer.stop.stop_requested()) return transferStopped();
    if (transfer.failure) return Error{*transfer.failure};

    const std::string what = purpose == Purpose::manifest ? "Controllo aggiornamenti non riuscito"
                                                          : "Download dell'aggiornamento non riuscito";
    const std::string clientText = errorText[0] ? std::string(errorText) : curl_easy_strerror(code);
    switch (code) {
    case CURLE_OK: break;
    case CURLE_HTTP_RETURNED_ERROR: {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        return Error{what + ": il server ha risposto con lo stato HTTP " + std::to_string(status)};
    }
    case CURLE_FILESIZE_EXCEEDED:
        return Error{what + ": il manifesto supera " + std::to_string(kManifestLimit) + " byte"};
    case CURLE_PARTIAL_FILE: {
        curl_off_t expected = -1;
        curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        return Error{"Download incompleto: ricevuti " + std::to_string(transfer.received) + " byte su " +
                     (expected >= 0 ? std::to_string(expected) : std::string("un totale sconosciuto"))};
    }
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return Error{what + ": server non raggiungibile (" + clientText + ")"};
    default:
        if (transfer.started)
            return Error{"Download interrotto dopo " + std::to_string(transfer.received) + " byte: " + clientText};
        return Error{what + ": " + clientText};
    }
    // A body cut short without libcurl noticing (no length announced is
    // handled by the signature check instead).
    curl_off_t expected = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    if (expected >= 0 && static_cast<std::uint64_t>(expected) != transfer.received)
        return Error{"Download incompleto: ricevuti " + std::to_string(transfer.received) + " byte su " +
                     std::to_string(expected)};
    transfer.start();  // an empty body announces itself too
    return {};
}

}  // namespace

Result<std::string> fetchUpdateManifest(const std::string& url, std::stop_token stop) {
    std::string body;
    const DownloadSink sink = [&body](std::string_view bytes) -> Result<void> {
        if (body.size() + bytes.size() > kManifestLimit)
            return Error{"Controllo aggiornamenti non riuscito: il manifesto supera " + std::to_string(kManifestLimit) +
                         " byte"};
        body.append(bytes);
        return {};
    };
    Transfer transfer;
    transfer.stop = std::move(stop);
    transfer.sink = &sink;
    if (auto done = perform(url, transfer, Purpose::manifest); !done) return Error{done.error()};
    return body;
}

Result<std::uint64_t> downloadPackage(const std::string& url, const DownloadSink& sink,
                                      const DownloadObserver& observer, std::stop_token stop) {
    Transfer transfer;
    transfer.stop = std::move(stop);
    transfer.sink = &sink;
    transfer.observer = &observer;
    if (auto done = perform(url, transfer, Purpose::package); !done) return Error{done.error()};
    return transfer.received;
}

}  // namespace folioray
