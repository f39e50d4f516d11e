// libFuzzer target for the Chat Completions stream reader. The first input
// byte chooses how the rest is cut into chunks; the reader must give the
// same result however the bytes arrive, and only valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/openai_stream_parser.hpp"
#include "commands/unicode_text.hpp"
#include "fuzz_chunks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using folioray::fuzzing::readInChunks;
    if (size == 0) return 0;
    const std::uint8_t seed = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto whole = readInChunks<folioray::OpenAiStreamParser>(input, 0);
    if (whole != readInChunks<folioray::OpenAiStreamParser>(input, seed)) __builtin_trap();
    if (whole.failure && whole.finished) __builtin_trap();  // one end or the other
    for (const auto& [kind, text] : whole.fragments)
        if (text.empty() || !folioray::isValidUtf8(text)) __builtin_trap();
    if (whole.stats.stopReason && !folioray::isValidUtf8(*whole.stats.stopReason)) __builtin_trap();
    if (whole.failure && !folioray::isValidUtf8(*whole.failure)) __builtin_trap();
    return 0;
}
