#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "commands/sse_stream_parser.hpp"

namespace folioray {

// Reads the server-sent events of an OpenAI-compatible Chat Completions
// stream: forwards choices[0].delta.content as text and
// choices[0].delta.reasoning_content as thinking, keeps the usage and the
// finish reason (as the Messages API names it), and stops at "[DONE]" or at
// an error object.
class OpenAiStreamParser {
public:
    using FragmentHandler = SseStreamParser::FragmentHandler;

    // Feeds one chunk of the response body; calls `onFragment` for each
    // fragment, in order. Returns the server's failure text when the chunk
    // completes an error object; the parser then ignores all further input,
    // as it does after "[DONE]".
    std::optional<std::string> feed(std::string_view bytes, const FragmentHandler& onFragment);

    // Handles one decoded line (what feed() does per complete line).
    std::optional<std::string> handleLine(std::string_view line, const FragmentHandler& onFragment);

    const StreamStats& stats() const { return stats_; }
    bool failed() const { return failed_; }
    bool finished() const { return finished_; }  // "[DONE]" arrived
    std::size_t bufferedBytes() const { return lines_.bufferedBytes(); }

private:
    SseLineBuffer lines_;
    StreamStats stats_;
    bool failed_ = false;
    bool finished_ = false;
};

// "stop" is the Messages API's "end_turn", "length" its "max_tokens"; any
// other reason is kept as it is.
std::string stopReasonFromFinishReason(std::string_view finishReason);

}  // namespace folioray
