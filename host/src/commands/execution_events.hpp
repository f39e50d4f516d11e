#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/sse_stream_parser.hpp"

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
inline nlohmann::ordered_json executionStatsJson(const StreamStats& stats, std::uint64_t durationMs) {
    nlohmann::ordered_json payload;
    payload["inputTokens"] = stats.inputTokens;
    payload["outputTokens"] = stats.outputTokens;
    payload["durationMs"] = durationMs;
    payload["stopReason"] = stats.stopReason ? nlohmann::ordered_json(*stats.stopReason) : nullptr;
    return payload;
}

inline nlohmann::ordered_json deltaJson(std::string text) { return {{"text", std::move(text)}}; }
inline nlohmann::ordered_json errorJson(const std::string& message) { return {{"error", message}}; }

}  // namespace folioray
