/*
 * Performs the updater's two downloads: the manifest into memory and the package into the caller's
 * sink. Both go through perform(), which lets the transfer record judge each chunk as it arrives.
 * A refused chunk ends the request, and the record keeps the reason. Afterwards perform() combines
 * the record with the client's outcome into a byte count or one Italian error, and the order of
 * its tests decides which cause is named when several apply.
 */
#include "plugins/updater/update_transfer.hpp"

#include <chrono>

#include "core/http_client.hpp"

namespace folioray {

namespace {

// 1048576 bytes. A manifest of exactly this size is still accepted.
constexpr std::size_t kManifestLimit = 1 << 20;

// What the reader keeps for one transfer.
struct Transfer {
    // Borrowed, like the observer, and must outlive the transfer. The sink has to be set before
    // the first chunk, since read() uses it unchecked, while the observer may stay null.
    const DownloadSink* sink = nullptr;
    const DownloadObserver* observer = nullptr;
    bool started = false;
    long errorStatus = 0;                // an answer with an HTTP error status
    std::optional<std::string> failure;  // from the sink or the observer

    // Tells the observer only once, however many chunks follow.
    void start(std::optional<std::uint64_t> length) {
        if (started) return;
        started = true;
        if (observer && observer->started) observer->started(length);
    }

    bool read(const HttpChunk& chunk) {
        // The body of an error answer is dropped before the sink or the observer sees it, so a 404
        // page never ends up in the package file.
        if (chunk.status >= 400) {
            errorStatus = chunk.status;
            return false;
        }
        start(chunk.announcedLength);
        // Stored first and reported after, so the observer counts only bytes the sink has
        // accepted.
        if (auto stored = (*sink)(chunk.bytes); !stored) {
            failure = stored.error();
            return false;
        }
        if (observer && observer->chunk) observer->chunk(chunk.bytes.size());
        return true;
    }
};

enum class Purpose { manifest, package };

// With 5 bytes received of 10 the text ends in "ricevuti 5 byte su 10"; without an announced
// length the total is called unknown.
std::string incomplete(std::uint64_t received, std::optional<std::uint64_t> expected) {
    return "Download incompleto: ricevuti " + std::to_string(received) + " byte su " +
           (expected ? std::to_string(*expected) : std::string("un totale sconosciuto"));
}

// Runs one GET, feeding the body to the transfer's sink; the bytes received.
// A stalled transfer ends after `stallLimit`, or the user's idle limit when
// that is shorter (the default one, 120 s, would hold a stalled download
// that long); a slow one goes on.
Result<std::uint64_t> perform(const std::string& url, Transfer& transfer, Purpose purpose,
                              std::chrono::seconds stallLimit, std::stop_token stop) {
    HttpRequest request;
    request.url = url;
    request.followRedirects = true;
    request.userAgent = "Folioray-Updater";
    request.limits.idleWhenOff = stallLimit;
    request.limits.idleAtMost = stallLimit;
    // Only the small manifest gets a limit on the whole transfer. For a package just the idle
    // limit is set here, so that a slow connection can finish.
    if (purpose == Purpose::manifest) request.limits.total = std::chrono::seconds(30);
    const HttpOutcome outcome = sharedHttpClient().perform(
        request, [&transfer](const HttpChunk& chunk) { return transfer.read(chunk); }, stop);
    // A stop request outranks every other result, even a transfer that completed, so nothing goes
    // on with the update during shutdown.
    if (outcome.end == HttpEnd::stopped || stop.stop_requested()) return transferStopped();
    // Must come before the outcome is examined: when the sink refuses a chunk the transfer ends
    // early, and the outcome alone would not give the sink's reason.
    if (transfer.failure) return Error{*transfer.failure};

    const std::string what = purpose == Purpose::manifest ? "Controllo aggiornamenti non riuscito"
                                                          : "Download dell'aggiornamento non riuscito";
    // The client's own status covers an error answer without a body, where no chunk came to record
    // one.
    const long status = transfer.errorStatus ? transfer.errorStatus : outcome.status;
    if (status >= 400) return Error{what + ": il server ha risposto con lo stato HTTP " + std::to_string(status)};
    switch (outcome.end) {
    case HttpEnd::completed: break;
    case HttpEnd::partial: return Error{incomplete(outcome.received, outcome.announcedLength)};
    case HttpEnd::idleTimeout: return Error{what + ": " + idleTimeoutMessage(outcome.plan.idle)};
    case HttpEnd::connectTimeout: return Error{what + ": " + connectTimeoutMessage(outcome.plan.connect)};
    case HttpEnd::couldNotResolve:
    case HttpEnd::couldNotConnect:
    case HttpEnd::timedOut: return Error{what + ": server non raggiungibile (" + outcome.clientText + ")"};
    default:
        // For the remaining endings, the text depends on whether a body had begun, and if so it
        // names the bytes received.
        if (transfer.started)
            return Error{"Download interrotto dopo " + std::to_string(outcome.received) + " byte: " + outcome.clientText};
        return Error{what + ": " + outcome.clientText};
    }
    // A body cut short without libcurl noticing (no length announced is
    // handled by the signature check instead).
    if (outcome.announcedLength && *outcome.announcedLength != outcome.received)
        return Error{incomplete(outcome.received, outcome.announcedLength)};
    transfer.start(outcome.announcedLength);  // an empty body announces itself too
    return outcome.received;
}

}  // namespace

Result<std::string> fetchUpdateManifest(const std::string& url, std::stop_token stop) {
    std::string body;
    const DownloadSink sink = [&body](std::string_view bytes) -> Result<void> {
        // Tested before appending, so the string never grows past the limit, whatever length the
        // server announced.
        if (body.size() + bytes.size() > kManifestLimit)
            return Error{"Controllo aggiornamenti non riuscito: il manifesto supera " + std::to_string(kManifestLimit) +
                         " byte"};
        body.append(bytes);
        return {};
    };
    Transfer transfer;
    transfer.sink = &sink;
    if (auto done = perform(url, transfer, Purpose::manifest, kDefaultUpdateStallLimit, std::move(stop)); !done) return Error{done.error()};
    return body;
}

Result<std::uint64_t> downloadPackage(const std::string& url, const DownloadSink& sink,
                                      const DownloadObserver& observer, std::chrono::seconds stallLimit,
                                      std::stop_token stop) {
    // Holding pointers to the caller's sink and observer is enough, because perform() returns only
    // when the transfer is over.
    Transfer transfer;
    transfer.sink = &sink;
    transfer.observer = &observer;
    return perform(url, transfer, Purpose::package, stallLimit, std::move(stop));
}

}  // namespace folioray
