/*
 * Runs one HTTP transfer per perform call, on the calling thread, with libcurl. The call copies
 * the settings under the mutex, turns them into a plan of proxy and time limits, sets up a fresh
 * handle and lets libcurl drive three callbacks that share one Running on the stack. These hand
 * the body to the caller's reader and leave flags behind, from which endOf works out why the
 * transfer ended. With the debug log on, a finished transfer adds one line, with credentials
 * blanked and server-sent events counted by name.
 */
#include "core/http_client.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "core/url_parts.hpp"

namespace folioray {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// The lines may hold a key: overwrite them before freeing.
struct WipingSlistFree {
    void operator()(curl_slist* list) const {
        for (curl_slist* node = list; node; node = node->next) explicit_bzero(node->data, std::strlen(node->data));
        curl_slist_free_all(list);
    }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using HeaderList = std::unique_ptr<curl_slist, WipingSlistFree>;

// libcurl's global set-up runs once, at the first call, even when several threads arrive together.
// A failure is remembered, so later transfers fail too without another try.
bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// State shared with libcurl's callbacks for one transfer.
struct Running {
    CURL* handle = nullptr;
    const HttpBodyReader* reader = nullptr;
    std::stop_token stop;
    std::chrono::seconds idle{0};
    long status = 0;
    // True once the headers of a final response (200 or above) have ended; `status` alone can also
    // be filled in later from libcurl.
    bool answered = false;
    bool endedByReader = false;
    bool idleExpired = false;
    bool connected = false;
    Clock::time_point lastActivity;
    curl_off_t down = 0, up = 0;
    std::uint64_t received = 0;
    // Set when the reader or the tally threw: the exception must not cross libcurl's C frames, so
    // its text travels here.
    std::optional<std::string> internalError;
    SseEventTally* tally = nullptr;  // while the debug log is on

    void active() { lastActivity = Clock::now(); }

    // libcurl reports -1 when the length is unknown, which becomes nullopt; a real length of 0
    // stays 0.
    std::optional<std::uint64_t> announced() const {
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt;
    }
};

// libcurl passes one header line per call, and the blank line closes a block. A 100 block leaves
// `status` at 0; after a redirect the block of the next response overwrites the one before, so the
// last stands.
size_t onHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto& r = *static_cast<Running*>(user);
    const std::string_view line(data, size * count);
    r.active();
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(r.handle, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) {
            r.status = code;
            r.answered = true;
        }
    }
    return size * count;
}

// Ends asked for here go through CURL_WRITEFUNC_ERROR, which libcurl reports as a write error
// whatever the cause. The flag or message set before it is what lets perform tell the reader's
// wish from a failure.
size_t onBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& r = *static_cast<Running*>(user);
    const size_t length = size * count;
    if (r.stop.stop_requested()) return CURL_WRITEFUNC_ERROR;
    r.active();
    try {
        if (r.status == 0) curl_easy_getinfo(r.handle, CURLINFO_RESPONSE_CODE, &r.status);
        const std::string_view bytes(data, length);
        if (r.tally) r.tally->feed(bytes);
        r.received += length;
        if (!(*r.reader)(HttpChunk{r.status, r.announced(), bytes})) {
            r.endedByReader = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return length;
    } catch (const std::exception& e) {
        r.internalError = std::string("Errore interno: ") + e.what();
    } catch (...) {
        r.internalError = "Errore interno";
    }
    return CURL_WRITEFUNC_ERROR;
}

// libcurl calls this about once a second even while the peer is silent:
// where a stop request and the idle limit reach a transfer that waits.
int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) noexcept {
    auto& r = *static_cast<Running*>(user);
    if (r.stop.stop_requested()) return 1;
    if (r.idle.count() == 0) return 0;
    // The idle clock starts when the connection is ready, not before: with an idle limit of 5 s
    // and a connect that takes 8 s, the restart here keeps the transfer from ending at its first
    // check.
    if (!r.connected) {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(r.handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer <= 0) return 0;  // still connecting: the connect limit rules
        r.connected = true;
        r.active();
    }
    // Sent bytes count as activity too, so a long upload to a server that says nothing yet is not
    // cut off.
    if (down != r.down || up != r.up) {
        r.down = down;
        r.up = up;
        r.active();
    }
    if (Clock::now() - r.lastActivity >= r.idle) {
        r.idleExpired = true;
        return 1;
    }
    return 0;
}

// Keeps the first error and skips the options after it, so perform checks the code once at the
// end. curl_easy_setopt is variadic: a value must already have the exact type libcurl reads, hence
// 1L and the casts.
class Setup {
public:
    explicit Setup(CURL* h) : h_(h) {}
    template <class Value>
    void set(CURLoption option, Value value) {
        if (code_ == CURLE_OK) code_ = curl_easy_setopt(h_, option, value);
    }
    CURLcode code() const { return code_; }

private:
    CURL* h_;
    CURLcode code_ = CURLE_OK;
};

double millisecondsOf(CURL* h, CURLINFO what) {
    curl_off_t micro = 0;
    curl_easy_getinfo(h, what, &micro);
    return static_cast<double>(micro) / 1000.0;
}

// The flags come before the code, since a stop, an expired idle limit and the reader's end show up
// only as generic abort codes. A stop asked for just as the transfer finishes gives `stopped` even
// with CURLE_OK.
HttpEnd endOf(CURLcode code, const Running& r, CURL* h) {
    if (r.stop.stop_requested()) return HttpEnd::stopped;
    if (r.idleExpired) return HttpEnd::idleTimeout;
    if (r.endedByReader) return HttpEnd::endedByReader;
    switch (code) {
    case CURLE_OK: return HttpEnd::completed;
    case CURLE_OPERATION_TIMEDOUT: {
        // One code serves both limits. A pretransfer time above 0 means the connection was made,
        // so the total limit ran out; 0 means it was still connecting.
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        return pretransfer > 0 ? HttpEnd::timedOut : HttpEnd::connectTimeout;
    }
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpEnd::couldNotResolve;
    case CURLE_COULDNT_CONNECT: return HttpEnd::couldNotConnect;
    case CURLE_PARTIAL_FILE: return HttpEnd::partial;
    default: return HttpEnd::failed;
    }
}

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char out[80];
    std::snprintf(out, sizeof out, "%s.%03lld", text, static_cast<long long>(ms));
    return out;
}

std::string_view endName(HttpEnd end) {
    switch (end) {
    case HttpEnd::completed: return "completed";
    case HttpEnd::stopped: return "stopped";
    case HttpEnd::endedByReader: return "ended_by_reader";
    case HttpEnd::connectTimeout: return "connect_timeout";
    case HttpEnd::idleTimeout: return "idle_timeout";
    case HttpEnd::timedOut: return "timed_out";
    case HttpEnd::couldNotResolve: return "could_not_resolve";
    case HttpEnd::couldNotConnect: return "could_not_connect";
    case HttpEnd::partial: return "partial";
    case HttpEnd::failed: return "failed";
    }
    return "failed";
}

std::string fixed(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fms", ms);
    return text;
}

// The value after "name:" of a header that carries a credential.
std::optional<std::string_view> credentialValue(std::string_view line) {
    // libcurl also takes "Name;", a header sent with an empty value, so either sign ends the name.
    // "X-Api-Key: abcd" gives abcd; the view points into `line` and lives no longer than its text.
    const auto colon = line.find_first_of(":;");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string name = lowerAscii(line.substr(0, colon));
    if (name != "authorization" && name != "x-api-key" && name != "proxy-authorization" && name != "api-key")
        return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return value;
}

}  // namespace

HttpClient::HttpClient(std::filesystem::path logFolder, std::uintmax_t logCap) : log_(std::move(logFolder), logCap) {}

// A transfer under way keeps the copy it took at its start; new settings apply from the next
// perform.
void HttpClient::configure(NetworkSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

NetworkSettings HttpClient::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void HttpClient::setProxyPasswordSource(std::shared_ptr<const ProxyPasswordSource> source) {
    std::lock_guard lock(mutex_);
    proxyPassword_ = std::move(source);
}

HttpOutcome HttpClient::perform(const HttpRequest& request, const HttpBodyReader& reader, std::stop_token stop) {
    HttpOutcome outcome;
    NetworkSettings settings;
    std::shared_ptr<const ProxyPasswordSource> passwordSource;
    {
        // Copies only, so that the lock is not held while the password source or the transfer
        // below blocks.
        std::lock_guard lock(mutex_);
        settings = settings_;
        passwordSource = proxyPassword_;
    }
    outcome.plan = planTransfer(settings, request.limits, request.url, readProcessEnvironment);
    const TransferPlan& plan = outcome.plan;
    if (!plan.proxy.empty()) {
        const auto target = parseUrl(request.url);
        outcome.viaProxy = !target || !bypassesProxy(target->host, plan.noProxy);
    }
    if (!curlReady()) {
        outcome.clientText = "Errore inizializzazione HTTP client";
        return outcome;
    }
    std::optional<SecretString> proxyPassword;
    // The source is handed the stop token, and the check after it keeps a request stopped
    // meanwhile from going out.
    if (!plan.proxyUser.empty() && passwordSource && *passwordSource) proxyPassword = (*passwordSource)(stop);
    if (stop.stop_requested()) {
        outcome.end = HttpEnd::stopped;
        return outcome;
    }

    HeaderList headers;
    for (const auto& line : request.headers) {
        // curl_slist_append returns the head, which for a list that is not empty is the pointer
        // `headers` already owns. Without the release, reset would free the list it has just been
        // given. On failure the old list is untouched and still gets wiped.
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (!extended) {
            outcome.clientText = "Errore inizializzazione HTTP client: memoria esaurita";
            return outcome;
        }
        (void)headers.release();
        headers.reset(extended);
    }
    // No "Expect: 100-continue" pause before a body.
    if (request.method == "POST") {
        curl_slist* extended = curl_slist_append(headers.get(), "Expect:");
        if (extended) {
            (void)headers.release();
            headers.reset(extended);
        }
    }

    SseEventTally tally;
    Running running;
    running.reader = &reader;
    running.stop = stop;
    running.idle = plan.idle;
    if (settings.debugLog) running.tally = &tally;
    char errorText[CURL_ERROR_SIZE] = {};

    // Declared after everything it points to, so it is cleaned up first.
    EasyHandle handle(curl_easy_init());
    if (!handle) {
        outcome.clientText = "Errore inizializzazione HTTP client: impossibile creare il client";
        return outcome;
    }
    CURL* h = handle.get();
    running.handle = h;
    Setup s(h);
    s.set(CURLOPT_URL, request.url.c_str());
    s.set(CURLOPT_PROTOCOLS_STR, "http,https");
    s.set(CURLOPT_NOSIGNAL, 1L);
    // The list is not copied: `headers` must outlive the transfer.
    if (headers) s.set(CURLOPT_HTTPHEADER, headers.get());
    // An empty proxy means none: libcurl must not pick one from the
    // environment by rules of its own. It copies the strings.
    s.set(CURLOPT_PROXY, plan.proxy.c_str());
    s.set(CURLOPT_NOPROXY, plan.noProxy.c_str());
    if (!plan.proxyUser.empty()) s.set(CURLOPT_PROXYUSERNAME, plan.proxyUser.c_str());
    if (proxyPassword) s.set(CURLOPT_PROXYPASSWORD, proxyPassword->c_str());
    // Keeps a proxy's reply to CONNECT away from onHeader, which would take its blank line for the
    // end of the server's headers.
    s.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    s.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(plan.connect.count()));
    if (plan.total.count() > 0) s.set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, plan.total.count())));
    // Finds a peer that vanished without closing.
    s.set(CURLOPT_TCP_KEEPALIVE, 1L);
    if (request.followRedirects) {
        s.set(CURLOPT_FOLLOWLOCATION, 1L);
        s.set(CURLOPT_MAXREDIRS, 5L);
        s.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (!request.userAgent.empty()) s.set(CURLOPT_USERAGENT, request.userAgent.c_str());
    if (request.method == "POST") {
        s.set(CURLOPT_POST, 1L);
        // Not copied either, so the body must stay in place until the transfer ends. The explicit
        // size lets it hold zero bytes.
        s.set(CURLOPT_POSTFIELDS, request.body.data());
        s.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    s.set(CURLOPT_ERRORBUFFER, errorText);
    s.set(CURLOPT_HEADERFUNCTION, onHeader);
    s.set(CURLOPT_HEADERDATA, &running);
    s.set(CURLOPT_WRITEFUNCTION, onBody);
    s.set(CURLOPT_WRITEDATA, &running);
    // Progress calls are off by default; without them neither a stop nor the idle limit would
    // reach a silent transfer.
    s.set(CURLOPT_NOPROGRESS, 0L);
    s.set(CURLOPT_XFERINFOFUNCTION, onProgress);
    s.set(CURLOPT_XFERINFODATA, &running);
    if (s.code() != CURLE_OK) {
        outcome.clientText = std::string("Errore inizializzazione HTTP client: ") + curl_easy_strerror(s.code());
        return outcome;
    }

    running.active();
    // Blocks until the end; the callbacks run on this thread, so Running needs no lock.
    const CURLcode code = curl_easy_perform(h);
    outcome.end = endOf(code, running, h);
    if (running.internalError) {
        outcome.end = HttpEnd::failed;
        outcome.clientText = *running.internalError;
    } else if (code != CURLE_OK) {
        // Filled for a stop or an end by the reader too, so a caller must go by `end`, not by this
        // text.
        outcome.clientText = errorText[0] ? std::string(errorText) : curl_easy_strerror(code);
    }
    if (running.status == 0) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &running.status);
    outcome.status = running.status;
    outcome.answered = running.answered;
    outcome.received = running.received;
    outcome.announcedLength = running.announced();

    if (settings.debugLog) {
        HttpLogEntry entry{request.method, request.url, outcome, millisecondsOf(h, CURLINFO_CONNECT_TIME_T),
                           millisecondsOf(h, CURLINFO_STARTTRANSFER_TIME_T), millisecondsOf(h, CURLINFO_TOTAL_TIME_T),
                           tally.counts()};
        std::vector<std::string_view> secrets;
        for (const auto& line : request.headers)
            if (auto value = credentialValue(line.view())) secrets.push_back(*value);
        if (proxyPassword) secrets.push_back(proxyPassword->view());
        SecretString line(httpLogLine(entry, secrets));
        log_.append(line.view());
    }
    return outcome;
}

HttpClient& sharedHttpClient() {
    static HttpClient client;
    return client;
}

// Holds a reference, so `into` must outlive the reader. Past the limit bytes are dropped but the
// transfer goes on: with limit 10 and 8 held, a chunk of 5 adds 2.
HttpBodyReader collectBody(std::string& into, std::size_t limit) {
    return [&into, limit](const HttpChunk& chunk) {
        if (into.size() < limit) into.append(chunk.bytes.substr(0, limit - into.size()));
        return true;
    };
}

std::string httpLogLine(const HttpLogEntry& entry, const std::vector<std::string_view>& secrets) {
    std::string line = timestamp() + " " + entry.method + " " + withoutCredentials(entry.url);
    const HttpOutcome& o = entry.outcome;
    line += " status=" + (o.status ? std::to_string(o.status) : std::string("-"));
    line += " end=" + std::string(endName(o.end));
    line += " connect=" + fixed(entry.connectMs) + " first_byte=" + fixed(entry.firstByteMs) +
            " total=" + fixed(entry.totalMs);
    line += " received=" + std::to_string(o.received);
    line += std::string(" proxy=") + (o.viaProxy ? "yes" : "no");
    if (!entry.events.empty()) {
        line += " events=";
        for (std::size_t i = 0; i < entry.events.size(); ++i) {
            if (i) line += ',';
            line += entry.events[i].first + ":" + std::to_string(entry.events[i].second);
        }
    }
    if (!o.clientText.empty()) line += " error=\"" + o.clientText + "\"";
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    for (std::string_view secret : secrets) {
        if (secret.size() < 4) continue;  // blanking a few letters would blank words
        // Each replacement shortens the line, since 4 or more characters become 3, so the loop
        // ends even for a secret made of asterisks.
        for (auto at = line.find(secret); at != std::string::npos; at = line.find(secret, at))
            line.replace(at, secret.size(), "***");
    }
    return line;
}

// Chunks may split a line anywhere, so the open part waits in `pending_`: "da" and then "ta: x"
// with a line feed give one line. Past 256 bytes the rest of a line is dropped, and a last line
// without a line feed is not counted.
void SseEventTally::feed(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto feed = bytes.find('\n', start);
        if (feed == std::string_view::npos) {
            // Only an event's name and a short look at its data are needed.
            if (pending_.size() < 256) pending_.append(bytes.substr(start, 256 - pending_.size()));
            return;
        }
        if (pending_.size() < 256) pending_.append(bytes.substr(start, std::min<std::size_t>(feed - start, 256 - pending_.size())));
        line(pending_);
        pending_.clear();
        start = feed + 1;
    }
}

// A blank line ends an event. "event: ping" followed by "data: {}" counts ping once, while two
// data lines with no name count data once, because `named_` stays set until the blank line.
void SseEventTally::line(std::string_view text) {
    while (text.ends_with('\r')) text.remove_suffix(1);
    if (text.empty()) {
        named_ = false;
        return;
    }
    if (text.starts_with("event:")) {
        std::string_view name = text.substr(6);
        while (name.starts_with(' ')) name.remove_prefix(1);
        count(name.substr(0, 64));
        named_ = true;
    } else if (text.starts_with("data:") && !named_) {
        std::string_view payload = text.substr(5);
        while (payload.starts_with(' ')) payload.remove_prefix(1);
        if (payload == "[DONE]") count("[DONE]");
        else if (payload.starts_with("{\"error\"")) count("error");
        else count("data");
        named_ = true;  // one count per event, whatever its data lines
    }
}

// The names come from the server, so their length is cut at 64 and their number at 32; names
// already known go on being counted.
void SseEventTally::count(std::string_view name) {
    for (auto& [known, n] : counts_)
        if (known == name) {
            ++n;
            return;
        }
    if (counts_.size() < 32) counts_.emplace_back(std::string(name), 1);
}

}  // namespace folioray
