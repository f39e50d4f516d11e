#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/sse_stream_parser.hpp"
#include "core/page_json.hpp"

namespace folioray {

// Names of one execution's events; the page subscribes to them by id.
struct ExecutionEventNames {
    explicit ExecutionEventNames(std::string_view executionId)
        : delta("prompt:delta:" + std::string(executionId)),
          done("prompt:done:" + std::string(executionId)),
          error("prompt:error:" + std::string(executionId)) {}

    std::string delta;
    std::string done;
    std::string error;
};

// Payload of the done event, keys in the order the page documents them.
inline PageJson executionStatsJson(const StreamStats& stats, std::uint64_t durationMs) {
    PageJson payload;
    payload["inputTokens"] = stats.inputTokens;
    payload["outputTokens"] = stats.outputTokens;
    payload["durationMs"] = durationMs;
    payload["stopReason"] = stats.stopReason ? PageJson(*stats.stopReason) : nullptr;
    // Only what the provider told: a page that never asked for caching sees
    // the payload it always did.
    if (stats.cacheCreationInputTokens) payload["cacheCreationInputTokens"] = *stats.cacheCreationInputTokens;
    if (stats.cacheReadInputTokens) payload["cacheReadInputTokens"] = *stats.cacheReadInputTokens;
    if (stats.stopExplanation) payload["stopExplanation"] = *stats.stopExplanation;
    return payload;
}

inline PageJson deltaJson(std::string text) { return {{"text", std::move(text)}}; }
inline PageJson errorJson(const std::string& message) { return {{"error", message}}; }

// The same reports as messages on one run's channel, told apart by `kind`.
inline PageJson deltaMessage(std::string text) { return {{"kind", "delta"}, {"text", std::move(text)}}; }
inline PageJson thinkingMessage(std::string text) { return {{"kind", "thinking"}, {"text", std::move(text)}}; }
inline PageJson doneMessage(PageJson stats) { return {{"kind", "done"}, {"stats", std::move(stats)}}; }
inline PageJson errorMessage(const std::string& message) { return {{"kind", "error"}, {"error", message}}; }

}  // namespace folioray
