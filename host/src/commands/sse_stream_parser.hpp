#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folioray {

// Splits a byte stream into lines. Bytes wait here until their line feed
// arrives, so a multi-byte character cut between two chunks is decoded whole;
// only the unfinished tail of the stream is held.
class SseLineBuffer {
public:
    void append(std::string_view bytes);

    // The next complete line: decoded as UTF-8 (invalid sequences become
    // U+FFFD) and without its line feed and trailing carriage returns.
    std::optional<std::string> nextLine();

    std::size_t bufferedBytes() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    std::size_t start_ = 0;     // first byte not yet returned
    std::size_t scanFrom_ = 0;  // bytes before this hold no line feed
};

// What the provider has reported about the answer so far. The cache counts
// and the explanation are absent unless the provider sent them.
struct StreamStats {
    std::uint32_t inputTokens = 0;
    std::uint32_t outputTokens = 0;
    std::optional<std::string> stopReason;
    std::optional<std::uint32_t> cacheCreationInputTokens;
    std::optional<std::uint32_t> cacheReadInputTokens;
    std::optional<std::string> stopExplanation;  // why the provider refused

    bool operator==(const StreamStats&) const = default;
};

// The answer's text, or the model's thinking before it.
enum class FragmentKind { text, thinking };

// Reads the Messages API's server-sent events: forwards each text and
// thinking fragment, keeps the token counts and stop reason, and stops at an
// "error" event.
class SseStreamParser {
public:
    using DeltaHandler = std::function<void(std::string text)>;
    using FragmentHandler = std::function<void(FragmentKind kind, std::string text)>;

    // Feeds one chunk of the response body; calls `onFragment` for each text
    // or thinking fragment, in order. Returns the provider's failure text
    // when the chunk completes an "error" event; the parser then ignores all
    // further input.
    std::optional<std::string> feed(std::string_view bytes, const FragmentHandler& onFragment);
    // The same, for a reader of the text alone: thinking is dropped.
    std::optional<std::string> feed(std::string_view bytes, const DeltaHandler& onDelta);

    // Handles one decoded line (what feed() does per complete line).
    std::optional<std::string> handleLine(std::string_view line, const FragmentHandler& onFragment);
    std::optional<std::string> handleLine(std::string_view line, const DeltaHandler& onDelta);

    const StreamStats& stats() const { return stats_; }
    bool failed() const { return failed_; }
    std::size_t bufferedBytes() const { return lines_.bufferedBytes(); }

private:
    SseLineBuffer lines_;
    StreamStats stats_;
    bool failed_ = false;
};

}  // namespace folioray
