/*
 * Builds the pieces of a streamed provider answer as strings: a response head, then events whose
 * JSON payloads all pass through sseEvent for their framing.
 */
#include "commands/testing/messages_api_responses.hpp"

#include <nlohmann/json.hpp>

namespace folioray::testkit {

// The head announces chunked transfer, so whatever is sent after it must be framed as HTTP chunks.
std::string sseResponseHead() {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
           "Transfer-Encoding: chunked\r\n\r\n";
}

// The blank line ends the event. Only one "data: " prefix is written, so the payload must not
// contain a line break.
std::string sseEvent(std::string_view type, std::string_view data) {
    return "event: " + std::string(type) + "\ndata: " + std::string(data) + "\n\n";
}

std::string textDeltaEvent(std::string_view text) {
    const nlohmann::json data = {{"type", "content_block_delta"},
                                 {"index", 0},
                                 {"delta", {{"type", "text_delta"}, {"text", text}}}};
    // dump() without indentation gives a single line and escapes line feeds within the text.
    return sseEvent("content_block_delta", data.dump());
}

std::string messageStartEvent(unsigned inputTokens) {
    const nlohmann::json data = {
        {"type", "message_start"},
        {"message",
         {{"id", "msg_loopback"}, {"type", "message"}, {"role", "assistant"}, {"content", nlohmann::json::array()},
          {"usage", {{"input_tokens", inputTokens}, {"output_tokens", 1}}}}}};
    return sseEvent("message_start", data.dump());
}

std::string messageDeltaEvent(unsigned outputTokens, std::string_view stopReason) {
    const nlohmann::json data = {{"type", "message_delta"},
                                 {"delta", {{"stop_reason", stopReason}, {"stop_sequence", nullptr}}},
                                 {"usage", {{"output_tokens", outputTokens}}}};
    return sseEvent("message_delta", data.dump());
}

}  // namespace folioray::testkit
