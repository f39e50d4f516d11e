/*
 * Turns a provider's event stream, received in pieces of any size, into text and thinking
 * fragments, token counts and a possible failure message. feed() adds the bytes to a line buffer
 * and passes each complete line to handleLine(), which parses the JSON after the `data: ` prefix
 * and acts on its `type`. Fragments go straight to the caller's handler, while counts and the stop
 * reason gather in stats_. A returned string is a failure and nullopt means carry on; after a
 * failure failed_ makes further input ignored.
 */
#include "commands/sse_stream_parser.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "commands/provider_json.hpp"
#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

using nlohmann::json;

constexpr std::string_view kDataPrefix = "data: ";
constexpr std::string_view kUnknownProviderError = "Errore sconosciuto dal provider";

using Pointer = json::json_pointer;

// These pointers are parsed once at start-up, not again for every event.
const Pointer kType("/type");
const Pointer kDeltaType("/delta/type");
const Pointer kDeltaText("/delta/text");
const Pointer kDeltaThinking("/delta/thinking");
const Pointer kMessageUsage("/message/usage");
const Pointer kInputTokens("/message/usage/input_tokens");
const Pointer kStartCacheCreation("/message/usage/cache_creation_input_tokens");
const Pointer kStartCacheRead("/message/usage/cache_read_input_tokens");
const Pointer kOutputTokens("/usage/output_tokens");
const Pointer kDeltaCacheCreation("/usage/cache_creation_input_tokens");
const Pointer kDeltaCacheRead("/usage/cache_read_input_tokens");
const Pointer kStopReason("/delta/stop_reason");
const Pointer kStopExplanation("/delta/stop_details/explanation");
const Pointer kErrorMessage("/error/message");

// A count the provider sent replaces the one held; anything else keeps it.
void takeCount(std::optional<std::uint32_t>& held, const json& event, const Pointer& where) {
    if (auto count = countAt(event, where)) held = *count;
}

}  // namespace

void SseLineBuffer::append(std::string_view bytes) {
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = scanFrom_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> SseLineBuffer::nextLine() {
    // For example, "data: a" has no line feed, so scanFrom_ becomes 7; after "b\n" arrives the
    // search starts there, finds the feed at 8 and yields "data: ab". Bytes already searched are
    // not searched again.
    const auto feed = buffer_.find('\n', std::max(start_, scanFrom_));
    if (feed == std::string::npos) {
        // Keep only the unfinished tail, and remember that it holds no line feed.
        buffer_.erase(0, start_);
        start_ = 0;
        scanFrom_ = buffer_.size();
        return std::nullopt;
    }
    std::size_t end = feed;
    while (end > start_ && buffer_[end - 1] == '\r') --end;
    // Decoding waits for the whole line, so a UTF-8 character split between two appends is
    // complete again by now. A line feed byte never occurs inside a multibyte character.
    std::string line = decodeUtf8Lossy(std::string_view(buffer_).substr(start_, end - start_));
    start_ = feed + 1;
    scanFrom_ = start_;
    // A replacement character cannot end in '\r', so stripping before decoding
    // gives the same line as stripping after.
    return line;
}

std::optional<std::string> SseStreamParser::feed(std::string_view bytes, const FragmentHandler& onFragment) {
    if (failed_) return std::nullopt;
    lines_.append(bytes);
    while (auto line = lines_.nextLine()) {
        // Lines after a failure stay unread in the buffer, and failed_ ends the next feed() at
        // once, so the failure is reported a single time.
        if (auto failure = handleLine(*line, onFragment)) return failure;
    }
    return std::nullopt;
}

namespace {

SseStreamParser::FragmentHandler textOnly(const SseStreamParser::DeltaHandler& onDelta) {
    // Holds the caller's handler by reference, so the result must not outlive the call it was made
    // for.
    return [&onDelta](FragmentKind kind, std::string text) {
        if (kind == FragmentKind::text) onDelta(std::move(text));
    };
}

}  // namespace

std::optional<std::string> SseStreamParser::feed(std::string_view bytes, const DeltaHandler& onDelta) {
    return feed(bytes, textOnly(onDelta));
}

std::optional<std::string> SseStreamParser::handleLine(std::string_view line, const DeltaHandler& onDelta) {
    return handleLine(line, textOnly(onDelta));
}

std::optional<std::string> SseStreamParser::handleLine(std::string_view line, const FragmentHandler& onFragment) {
    // Event names and blank separator lines are skipped, because the JSON carries its own `type`.
    if (failed_ || !line.starts_with(kDataPrefix)) return std::nullopt;
    const std::string_view payload = trimUnicodeWhitespace(line.substr(kDataPrefix.size()));
    if (payload.empty()) return std::nullopt;

    // Malformed JSON gives a discarded value instead of an exception; having no `type`, the line
    // is then ignored.
    const json event = json::parse(payload, nullptr, /*allow_exceptions=*/false);
    const std::string* type = stringAt(event, kType);
    if (!type) return std::nullopt;

    // Block starts (text, thinking, redacted thinking) and signature deltas
    // carry nothing the page shows.
    if (*type == "content_block_delta") {
        const std::string* deltaType = stringAt(event, kDeltaType);
        if (!deltaType) return std::nullopt;
        if (*deltaType == "text_delta") {
            if (const std::string* text = stringAt(event, kDeltaText)) onFragment(FragmentKind::text, *text);
        } else if (*deltaType == "thinking_delta") {
            if (const std::string* text = stringAt(event, kDeltaThinking)) onFragment(FragmentKind::thinking, *text);
        }
    } else if (*type == "message_start") {
        // If usage is present but lacks the input count, the count becomes 0; without usage the
        // earlier value stays.
        if (jsonAt(event, kMessageUsage)) stats_.inputTokens = countAt(event, kInputTokens).value_or(0);
        takeCount(stats_.cacheCreationInputTokens, event, kStartCacheCreation);
        takeCount(stats_.cacheReadInputTokens, event, kStartCacheRead);
    } else if (*type == "message_delta") {
        // The provider's count is a running total, so it replaces the one held: 10 and then 25
        // gives 25, not 35.
        if (auto output = countAt(event, kOutputTokens)) stats_.outputTokens = *output;
        takeCount(stats_.cacheCreationInputTokens, event, kDeltaCacheCreation);
        takeCount(stats_.cacheReadInputTokens, event, kDeltaCacheRead);
        if (const std::string* reason = stringAt(event, kStopReason)) stats_.stopReason = *reason;
        // Null when the refusal has no named category: nothing to show then.
        if (const std::string* why = stringAt(event, kStopExplanation); why && !isBlank(*why))
            stats_.stopExplanation = *why;
    } else if (*type == "error") {
        // Set even when the event has no message, in which case the generic text is returned.
        failed_ = true;
        const std::string* message = stringAt(event, kErrorMessage);
        return message ? *message : std::string(kUnknownProviderError);
    }
    return std::nullopt;
}

}  // namespace folioray
