// libFuzzer target for the streaming answer reader and the status messages.
// The first input byte chooses how the rest is cut into chunks; the reader
// must give the same result however the bytes arrive.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/sse_stream_parser.hpp"
#include "commands/status_error_message.hpp"
#include "commands/unicode_text.hpp"

namespace {

using folioray::SseStreamParser;

struct Result {
    std::vector<std::pair<folioray::FragmentKind, std::string>> deltas;
    std::optional<std::string> failure;
    folioray::StreamStats stats;
};

Result readInChunks(std::string_view input, std::uint8_t seed) {
    SseStreamParser parser;
    Result out;
    auto onDelta = [&](folioray::FragmentKind kind, std::string text) { out.deltas.emplace_back(kind, std::move(text)); };
    std::uint32_t state = seed * 2654435761u + 1;
    std::size_t pos = 0;
    while (pos < input.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t size = seed == 0 ? input.size() : 1 + (state >> 16) % (seed % 64 + 1);
        const std::string_view chunk = input.substr(pos, size);
        pos += chunk.size();
        if (auto failure = parser.feed(chunk, onDelta); failure && !out.failure) out.failure = failure;
        if (parser.bufferedBytes() > pos) __builtin_trap();  // holds more than it was given
    }
    out.stats = parser.stats();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t seed = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    const Result whole = readInChunks(input, 0);
    const Result pieces = readInChunks(input, seed);
    if (whole.deltas != pieces.deltas || whole.failure != pieces.failure || whole.stats != pieces.stats)
        __builtin_trap();
    for (const auto& [kind, text] : whole.deltas)
        if (!folioray::isValidUtf8(text)) __builtin_trap();
    for (const auto* text : {&whole.stats.stopReason, &whole.stats.stopExplanation})
        if (*text && !folioray::isValidUtf8(**text)) __builtin_trap();
    if (whole.failure && !folioray::isValidUtf8(*whole.failure)) __builtin_trap();

    const long status = 100 + seed * 2;
    const std::string message = folioray::statusErrorMessage(status, input);
    if (!folioray::isValidUtf8(message)) __builtin_trap();
    return 0;
}
