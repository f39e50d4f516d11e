#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/sse_stream_parser.hpp"

namespace folioray::fuzzing {

// What a stream reader made of its input.
struct Read {
    std::vector<std::pair<FragmentKind, std::string>> fragments;
    std::optional<std::string> failure;
    StreamStats stats;
    bool finished = false;

    bool operator==(const Read&) const = default;
};

// Feeds `input` to a new `Parser` in chunks whose sizes `seed` chooses (0:
// one chunk), so that a reader can be judged against itself fed whole. A
// reader that holds more than it was given traps.
template <class Parser>
Read readInChunks(std::string_view input, std::uint8_t seed) {
    Parser parser;
    Read out;
    const typename Parser::FragmentHandler onFragment = [&](FragmentKind kind, std::string text) {
        out.fragments.emplace_back(kind, std::move(text));
    };
    std::uint32_t state = seed * 2654435761u + 1;
    std::size_t pos = 0;
    while (pos < input.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t size = seed == 0 ? input.size() : 1 + (state >> 16) % (seed % 64 + 1);
        const std::string_view chunk = input.substr(pos, size);
        pos += chunk.size();
        if (auto failure = parser.feed(chunk, onFragment); failure && !out.failure) out.failure = failure;
        if (parser.bufferedBytes() > pos) __builtin_trap();
    }
    out.stats = parser.stats();
    if constexpr (requires { parser.finished(); }) out.finished = parser.finished();
    return out;
}

}  // namespace folioray::fuzzing
