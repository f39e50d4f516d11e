#include "commands/sse_stream_parser.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include <nlohmann/json.hpp>

#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

using nlohmann::json;

constexpr std::string_view kDataPrefix = "data: ";
constexpr std::string_view kUnknownProviderError = "Errore sconosciuto dal provider";

// The member at `path` through nested objects, or null when any step is
// missing or not an object.
const json* member(const json& root, std::initializer_list<std::string_view> path) {
    const json* node = &root;
    for (auto key : path) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

std::optional<std::uint32_t> tokenCount(const json* value) {
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (!value->is_number_unsigned() && value->get<std::int64_t>() < 0) return std::nullopt;
    // Counts past the 32-bit range cannot happen in practice; saturate rather
    // than wrap.
    const auto n = value->get<std::uint64_t>();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

const std::string* stringAt(const json& root, std::initializer_list<std::string_view> path) {
    const json* value = member(root, path);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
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
    std::string line = decodeUtf8Lossy(std::string_view(buffer_).substr(start_, end - start_));
    start_ = feed + 1;
    scanFrom_ = start_;
    // A replacement character cannot end in '\r', so stripping before decoding
    // gives the same line as stripping after.
    return line;
}

std::optional<std::string> SseStreamParser::feed(std::string_view bytes, const DeltaHandler& onDelta) {
    if (failed_) return std::nullopt;
    lines_.append(bytes);
    while (auto line = lines_.nextLine()) {
        if (auto failure = handleLine(*line, onDelta)) return failure;
    }
    return std::nullopt;
}

std::optional<std::string> SseStreamParser::handleLine(std::string_view line, const DeltaHandler& onDelta) {
    if (failed_ || !line.starts_with(kDataPrefix)) return std::nullopt;
    const std::string_view payload = trimUnicodeWhitespace(line.substr(kDataPrefix.size()));
    if (payload.empty()) return std::nullopt;

    const json event = json::parse(payload, nullptr, /*allow_exceptions=*/false);
    const std::string* type = stringAt(event, {"type"});
    if (!type) return std::nullopt;

    if (*type == "content_block_delta") {
        const std::string* deltaType = stringAt(event, {"delta", "type"});
        const std::string* text = stringAt(event, {"delta", "text"});
        if (deltaType && *deltaType == "text_delta" && text) onDelta(*text);
    } else if (*type == "message_start") {
        if (const json* usage = member(event, {"message", "usage"}))
            stats_.inputTokens = tokenCount(member(*usage, {"input_tokens"})).value_or(0);
    } else if (*type == "message_delta") {
        if (auto output = tokenCount(member(event, {"usage", "output_tokens"}))) stats_.outputTokens = *output;
        if (const std::string* reason = stringAt(event, {"delta", "stop_reason"})) stats_.stopReason = *reason;
    } else if (*type == "error") {
        failed_ = true;
        const std::string* message = stringAt(event, {"error", "message"});
        return message ? *message : std::string(kUnknownProviderError);
    }
    return std::nullopt;
}

}  // namespace folioray
