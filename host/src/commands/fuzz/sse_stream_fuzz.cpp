// libFuzzer target for the streaming answer reader and the status messages.
// The first input byte chooses how the rest is cut into chunks; the reader
// must give the same result however the bytes arrive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/sse_stream_parser.hpp"
#include "commands/status_error_message.hpp"
#include "commands/unicode_text.hpp"
#include "fuzz_chunks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using folioray::fuzzing::readInChunks;
    if (size == 0) return 0;
    const std::uint8_t seed = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto whole = readInChunks<folioray::SseStreamParser>(input, 0);
    if (whole != readInChunks<folioray::SseStreamParser>(input, seed)) __builtin_trap();
    for (const auto& [kind, text] : whole.fragments)
        if (!folioray::isValidUtf8(text)) __builtin_trap();
    for (const auto* text : {&whole.stats.stopReason, &whole.stats.stopExplanation})
        if (*text && !folioray::isValidUtf8(**text)) __builtin_trap();
    if (whole.failure && !folioray::isValidUtf8(*whole.failure)) __builtin_trap();

    const long status = 100 + seed * 2;
    const std::string message = folioray::statusErrorMessage(status, input);
    if (!folioray::isValidUtf8(message)) __builtin_trap();
    return 0;
}
