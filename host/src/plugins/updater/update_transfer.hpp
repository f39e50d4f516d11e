#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/closing_refusal.hpp"
#include "core/result.hpp"

namespace folioray {

// What a package download reports while it runs, from libcurl's callbacks
// on the downloading thread.
struct DownloadObserver {
    // Once, before the first chunk: the announced size, when there is one.
    std::function<void(std::optional<std::uint64_t> contentLength)> started;
    // Once per received chunk, after it was stored.
    std::function<void(std::size_t chunkLength)> chunk;
    // Once the whole body is stored (called by UpdateService, not by the
    // transfer itself).
    std::function<void()> finished;
};

// How long a transfer may go without a byte before it ends; the user's own
// idle limit applies instead when it is shorter.
inline constexpr std::chrono::seconds kDefaultUpdateStallLimit{30};

// Where a download's bytes go; an error ends the transfer with that text.
using DownloadSink = std::function<Result<void>(std::string_view bytes)>;

// Worker thread. The manifest at `url` (at most 1 MiB).
Result<std::string> fetchUpdateManifest(const std::string& url, std::stop_token stop);

// Worker thread. Streams the body of `url` into `sink` and returns the number
// of bytes received. A body shorter than its announced length, an HTTP error
// status, a failing sink, `stallLimit` without a byte or a stop request is an
// error.
Result<std::uint64_t> downloadPackage(const std::string& url, const DownloadSink& sink,
                                      const DownloadObserver& observer, std::chrono::seconds stallLimit,
                                      std::stop_token stop);

// The error when a stop request ended a transfer.
inline Error transferStopped() { return closingInterruption("Aggiornamento interrotto"); }

}  // namespace folioray
