#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_log.hpp"
#include "core/network_settings.hpp"
#include "core/secret_string.hpp"

namespace folioray {

// One request. Header lines may hold a secret (a key, a token): they are
// wiped when the request goes, and never logged.
struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<SecretString> headers;  // "name: value"; "name;" sends an empty value
    std::string body;                   // POST only
    TransferLimits limits;
    bool followRedirects = false;  // never for a request that carries a key
    std::string userAgent;
};

// One piece of the final answer's body, with what is known of that answer.
struct HttpChunk {
    long status = 0;
    std::optional<std::uint64_t> announcedLength;
    std::string_view bytes;
};

// Takes each chunk; false ends the transfer (HttpEnd::endedByReader).
using HttpBodyReader = std::function<bool(const HttpChunk&)>;

enum class HttpEnd {
    completed,
    stopped,          // the stop token
    endedByReader,    // the reader returned false
    connectTimeout,   // no connection within the plan's connect limit
    idleTimeout,      // connected, then nothing for the plan's idle limit
    timedOut,         // the request's total limit
    couldNotResolve,  // the host or the proxy has no address
    couldNotConnect,  // refused or unreachable
    partial,          // the body ended before its announced length
    failed,           // anything else libcurl reports
};

struct HttpOutcome {
    HttpEnd end = HttpEnd::failed;
    long status = 0;        // of the last answer, 0 when none came
    bool answered = false;  // a status line and its headers arrived
    bool viaProxy = false;
    std::string clientText;  // libcurl's words, for the failures
    std::uint64_t received = 0;
    std::optional<std::uint64_t> announcedLength;
    TransferPlan plan;

    bool ok() const { return end == HttpEnd::completed; }
};

// Reads the proxy's password for the user the proxy URL names; nothing when
// none is stored. Called on the transfer's thread.
using ProxyPasswordSource = std::function<std::optional<SecretString>(std::stop_token)>;

// The one HTTP client every transfer goes through: it applies the user's
// network settings (proxy, time-outs) and writes the debug log when it is
// on. Settings apply to transfers that start after they are set.
class HttpClient {
public:
    explicit HttpClient(std::filesystem::path logFolder = defaultLogFolder(),
                        std::uintmax_t logCap = HttpLog::kDefaultCap);

    // Any thread.
    void configure(NetworkSettings settings);
    NetworkSettings settings() const;
    void setProxyPasswordSource(std::shared_ptr<const ProxyPasswordSource> source);
    const std::filesystem::path& logFolder() const { return log_.folder(); }

    // Worker thread; blocks for the whole transfer. Never throws.
    HttpOutcome perform(const HttpRequest& request, const HttpBodyReader& reader, std::stop_token stop);

private:
    mutable std::mutex mutex_;
    NetworkSettings settings_;
    std::shared_ptr<const ProxyPasswordSource> proxyPassword_;
    HttpLog log_;
};

// The process's client, with the log in defaultLogFolder().
HttpClient& sharedHttpClient();

// A reader that keeps the body in `into`, refusing more than `limit` bytes.
HttpBodyReader collectBody(std::string& into, std::size_t limit);

// One line of the debug log for a finished request: method, URL without its
// credentials, status, timings and the server-sent event types seen. Pure;
// `secrets` are blanked wherever they would appear.
struct HttpLogEntry {
    std::string method;
    std::string url;
    HttpOutcome outcome;
    double connectMs = 0, firstByteMs = 0, totalMs = 0;
    std::vector<std::pair<std::string, unsigned>> events;
};
std::string httpLogLine(const HttpLogEntry& entry, const std::vector<std::string_view>& secrets);

// Tallies the event types of a text/event-stream body as it arrives: the
// `event:` names, or for data-only streams "data", "[DONE]" and "error".
class SseEventTally {
public:
    void feed(std::string_view bytes);
    const std::vector<std::pair<std::string, unsigned>>& counts() const { return counts_; }

private:
    void line(std::string_view text);
    void count(std::string_view name);

    std::string pending_;
    bool named_ = false;  // an event: line came before this event's data
    std::vector<std::pair<std::string, unsigned>> counts_;
};

}  // namespace folioray
