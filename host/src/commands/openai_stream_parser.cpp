/*
 * Turns the bytes of a chat completion stream into fragments, statistics and at most one failure
 * text. Bytes gather in a line buffer, each complete line goes through handleLine, and its JSON is
 * read through fixed pointers. Two flags, failed and finished, end the reading for good, so a
 * parser serves a single response.
 */
#include "commands/openai_stream_parser.hpp"

#include <nlohmann/json.hpp>

#include "commands/provider_json.hpp"
#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

using nlohmann::json;
using Pointer = json::json_pointer;

constexpr std::string_view kUnknownServerError = "Errore sconosciuto dal provider";

const Pointer kContent("/choices/0/delta/content");
const Pointer kReasoning("/choices/0/delta/reasoning_content");
const Pointer kFinishReason("/choices/0/finish_reason");
const Pointer kPromptTokens("/usage/prompt_tokens");
const Pointer kCompletionTokens("/usage/completion_tokens");
const Pointer kErrorMessage("/error/message");


}  // namespace

std::string stopReasonFromFinishReason(std::string_view finishReason) {
    if (finishReason == "stop") return "end_turn";
    if (finishReason == "length") return "max_tokens";
    return std::string(finishReason);
}

std::optional<std::string> OpenAiStreamParser::feed(std::string_view bytes, const FragmentHandler& onFragment) {
    if (failed_ || finished_) return std::nullopt;
    lines_.append(bytes);
    while (auto line = lines_.nextLine()) {
        // Fragments from earlier lines of the same chunk have already been delivered when a
        // failure is returned.
        if (auto failure = handleLine(*line, onFragment)) return failure;
        if (finished_) break;
    }
    return std::nullopt;
}

std::optional<std::string> OpenAiStreamParser::handleLine(std::string_view line, const FragmentHandler& onFragment) {
    if (failed_ || finished_ || !line.starts_with("data:")) return std::nullopt;
    // 5 is the length of "data:". Trimming makes the space after the colon optional.
    const std::string_view payload = trimUnicodeWhitespace(line.substr(5));
    if (payload.empty()) return std::nullopt;
    if (payload == "[DONE]") {
        finished_ = true;
        return std::nullopt;
    }
    // Without exceptions, broken JSON gives a discarded value, which is no object, so the check
    // below skips it along with arrays and bare numbers.
    const json chunk = json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (!chunk.is_object()) return std::nullopt;

    // An explicit "error": null counts as no error. The text is sought in error.message, then in
    // error itself when it is a string, and blank ones fall through to the generic message.
    if (const auto error = chunk.find("error"); error != chunk.end() && !error->is_null()) {
        failed_ = true;
        if (const std::string* message = stringAt(chunk, kErrorMessage); message && !isBlank(*message)) return *message;
        if (error->is_string() && !isBlank(error->get_ref<const std::string&>())) return error->get<std::string>();
        return std::string(kUnknownServerError);
    }
    if (const std::string* thinking = stringAt(chunk, kReasoning); thinking && !thinking->empty())
        onFragment(FragmentKind::thinking, *thinking);
    if (const std::string* text = stringAt(chunk, kContent); text && !text->empty())
        onFragment(FragmentKind::text, *text);
    // Chunks before the last carry a null reason, which is no string and leaves the stored one
    // alone.
    if (const std::string* reason = stringAt(chunk, kFinishReason)) stats_.stopReason = stopReasonFromFinishReason(*reason);
    if (const json* usage = chunk.contains("usage") ? &chunk.at("usage") : nullptr; usage && usage->is_object()) {
        // Counts replace the earlier ones and are not added up; one that can't be read leaves its
        // old value.
        if (auto input = countAt(chunk, kPromptTokens)) stats_.inputTokens = *input;
        if (auto output = countAt(chunk, kCompletionTokens)) stats_.outputTokens = *output;
    }
    return std::nullopt;
}

}  // namespace folioray
