/*
 * Turns a page's prompt or conversation into the JSON text of three provider requests, and checks
 * the conversation, thinking and temperature values the header's from_json templates pass in.
 * Reading comes first: the readers throw JsonShapeError on a bad shape, so the builders work from
 * typed structs and do no role or effort checks of their own. Messages API runs and token counts
 * share promptPart, and a run then adds its answer settings in runBody. Chat Completions bodies
 * are assembled separately, because system text and parts take another form there. No state is
 * kept between calls.
 */
#include "commands/request_body.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

using nlohmann::json;

// The float as its shortest decimal form, held as a double, so that 0.7F is
// written as 0.7 and not as 0.699999988079071.
double shortestDouble(float value) {
    // 32 characters are ample for a float's shortest form, which even with sign, nine digits and
    // exponent, as in -1.17549435e-38, stays well below that. The text is not null-terminated, so
    // the parse must stop at result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    double out = value;
    std::from_chars(text, result.ptr, out);
    return out;
}

const json kEphemeral = {{"type", "ephemeral"}};

json textBlock(std::string_view text, bool cache) {
    json block = {{"text", text}, {"type", "text"}};
    // The key is left out altogether when the part is not cached, rather than written as null or
    // false.
    if (cache) block["cache_control"] = kEphemeral;
    return block;
}

json turnJson(const ConversationTurn& turn) {
    json content;
    if (const auto* text = std::get_if<std::string>(&turn.content)) {
        // A plain string stays a string in the request; only a list of parts becomes an array of
        // text blocks, since a cache mark needs a block to sit on.
        content = *text;
    } else {
        content = json::array();
        for (const auto& part : std::get<std::vector<ContentPart>>(turn.content))
            content.push_back(textBlock(part.text, part.cache));
    }
    return {{"content", std::move(content)}, {"role", turn.role}};
}

// What the provider reads the input from, in a run and in a count alike.
json promptPart(std::string_view model, json messages, const PromptOptions& options) {
    json body = {{"messages", std::move(messages)}, {"model", model}};
    // A blank system prompt is treated like an absent one, so no `system` key is sent, even with
    // cacheSystem set.
    if (options.system && !isBlank(*options.system)) {
        // The cache mark belongs to a block, so a cached system prompt goes out as a one-element
        // array; otherwise the plain string is enough.
        if (options.cacheSystem) body["system"] = json::array({textBlock(*options.system, true)});
        else body["system"] = *options.system;
    }
    if (const auto& thinking = options.thinking) {
        if (thinking->kind == ThinkingOption::Kind::budget) {
            body["thinking"] = {{"type", "enabled"}, {"budget_tokens", thinking->budgetTokens}};
        } else {
            body["thinking"] = {{"type", "adaptive"}};
            // The provider takes the effort beside thinking, not inside it.
            if (thinking->effort) body["output_config"] = {{"effort", *thinking->effort}};
        }
    }
    return body;
}

json singlePrompt(std::string_view prompt) { return json::array({{{"content", prompt}, {"role", "user"}}}); }

json conversationJson(const Conversation& conversation) {
    json messages = json::array();
    for (const auto& turn : conversation.turns) messages.push_back(turnJson(turn));
    return messages;
}

// Indent -1 gives a single line, and non-ASCII text stays as UTF-8. With the replace handler,
// invalid UTF-8 becomes U+FFFD; the default handler would throw from dump instead.
std::string compact(const json& body) { return body.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace); }

// Takes the body by value and adds to it. The json type keeps object keys sorted, so the order of
// these assignments does not affect the output.
std::string runBody(json body, const PromptOptions& options) {
    body["max_tokens"] = options.maxTokens.value_or(kDefaultMaxTokens);
    body["stream"] = true;
    body["temperature"] = shortestDouble(options.temperature.value_or(kDefaultTemperature));
    return compact(body);
}

// A member's error text with where it sits in front, e.g. "`messages[1].role`: …".
[[noreturn]] void failAt(const std::string& where, const std::string& detail) {
    throw JsonShapeError("`" + where + "`: " + detail);
}

// Quotes and escapes a received value for an error message, so a role such as a"b shows as "a\"b"
// and bad UTF-8 cannot make the error path throw something else.
std::string jsonText(const std::string& text) { return json(text).dump(-1, ' ', false, json::error_handler_t::replace); }

// Rethrows the reader's error with the position in front, so a missing `role` in the second turn
// is reported under `messages[1]`.
template <class J>
std::string requiredString(const J& object, std::string_view key, const std::string& where) {
    try {
        return requiredMember<std::string>(object, key);
    } catch (const JsonShapeError& e) {
        failAt(where, e.what());
    }
}

template <class J>
std::vector<ContentPart> readParts(const J& value, const std::string& where) {
    // An empty array is refused, while an empty string as the whole content or as a part's text is
    // accepted.
    if (value.empty()) failAt(where, "atteso almeno una parte di testo");
    std::vector<ContentPart> parts;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        const J& item = value[i];
        if (!item.is_object()) failAt(at, "tipo non valido: " + describeJson(item) + ", atteso un oggetto");
        ContentPart part{.text = requiredString(item, "text", at), .cache = false};
        try {
            // An absent or null `cache` means false; a value of another type is reported at this
            // part's position, e.g. `messages[0].content[2]`.
            part.cache = optionalMember<bool>(item, "cache").value_or(false);
        } catch (const JsonShapeError& e) {
            failAt(at, e.what());
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

template <class J>
void readConversationImpl(const J& value, Conversation& out) {
    if (!value.is_array()) throw JsonShapeError("tipo non valido: " + describeJson(value) + ", atteso un array");
    if (value.empty()) throw JsonShapeError("la conversazione è vuota: atteso almeno un messaggio");
    // Cleared only after the two checks above, so a non-array or empty value leaves `out` as it
    // was. A failure further on leaves the turns read before it in `out`.
    out.turns.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = "messages[" + std::to_string(i) + "]";
        const J& item = value[i];
        if (!item.is_object()) failAt(at, "tipo non valido: " + describeJson(item) + ", atteso un oggetto");
        ConversationTurn turn{.role = requiredString(item, "role", at), .content = {}};
        if (turn.role != "user" && turn.role != "assistant")
            failAt(at + ".role", "valore non valido: " + jsonText(turn.role) + ", atteso \"user\" o \"assistant\"");
        // Only the first turn is tied to a role; later turns may repeat one, as in user, user,
        // assistant.
        if (i == 0 && turn.role != "user")
            failAt(at + ".role", "il primo messaggio deve essere dell'utente (\"user\"), ricevuto " + jsonText(turn.role));
        auto content = item.find("content");
        // A null content counts as missing, and the error names the turn rather than its content.
        if (content == item.end() || content->is_null()) failAt(at, "manca la chiave obbligatoria `content`");
        if (content->is_string()) turn.content = content->template get<std::string>();
        else if (content->is_array()) turn.content = readParts(*content, at + ".content");
        else
            failAt(at + ".content",
                   "tipo non valido: " + describeJson(*content) + ", atteso una stringa o un array di parti");
        out.turns.push_back(std::move(turn));
    }
}

// Sets only the fields that belong to the chosen kind. The other kind's field keeps its value in
// `out`, which does no harm because promptPart looks at `kind` before reading either.
template <class J>
void readThinkingImpl(const J& value, ThinkingOption& out) {
    requireObject(value);
    const std::string type = requiredMember<std::string>(value, "type");
    if (type == "adaptive") {
        out.kind = ThinkingOption::Kind::adaptive;
        out.effort = optionalMember<std::string>(value, "effort");
        // Effort may be left out; promptPart then sends no `output_config`.
        if (out.effort && *out.effort != "low" && *out.effort != "medium" && *out.effort != "high")
            failAt("effort", "valore non valido: " + jsonText(*out.effort) + ", atteso \"low\", \"medium\" o \"high\"");
    } else if (type == "budget") {
        out.kind = ThinkingOption::Kind::budget;
        out.budgetTokens = requiredMember<std::uint32_t>(value, "budgetTokens");
    } else {
        failAt("type", "valore non valido: " + jsonText(type) + ", atteso \"adaptive\" o \"budget\"");
    }
}

}  // namespace

// The two JSON types are distinct, so each gets its own overload. These plain functions let the
// header's templates reach the implementations, which stay private to this source file.
void readConversation(const nlohmann::json& value, Conversation& out) { readConversationImpl(value, out); }
void readConversation(const nlohmann::ordered_json& value, Conversation& out) { readConversationImpl(value, out); }
void readThinking(const nlohmann::json& value, ThinkingOption& out) { readThinkingImpl(value, out); }
void readThinking(const nlohmann::ordered_json& value, ThinkingOption& out) { readThinkingImpl(value, out); }

std::optional<float> temperatureFrom(std::optional<double> value) {
    if (!value) return std::nullopt;
    // Checked before the cast, because converting a double beyond float's range is undefined
    // behaviour. So 1e39 throws, while 5.0 passes: the test is about fitting 32 bits, not about
    // what a model accepts.
    if (!std::isfinite(*value) || std::fabs(*value) > std::numeric_limits<float>::max())
        throw JsonShapeError("`temperature`: valore non valido: " + std::to_string(*value) + ", atteso un numero a 32 bit");
    return static_cast<float>(*value);
}

std::string buildRequestBody(std::string_view model, std::string_view prompt, const PromptOptions& options) {
    return runBody(promptPart(model, singlePrompt(prompt), options), options);
}

std::string buildRequestBody(std::string_view model, const Conversation& messages, const PromptOptions& options) {
    return runBody(promptPart(model, conversationJson(messages), options), options);
}

// The presence of `messages` alone decides; a prompt given beside it is ignored.
std::string buildRequestBody(const PromptInput& input) {
    return input.messages ? buildRequestBody(input.model, *input.messages, input.options)
                          : buildRequestBody(input.model, input.prompt, input.options);
}

std::string buildChatCompletionsBody(const PromptInput& input) {
    json messages = json::array();
    const PromptOptions& options = input.options;
    // There is no separate system field here, so the text becomes the first message and must be
    // pushed before any turn.
    if (options.system && !isBlank(*options.system)) messages.push_back({{"content", *options.system}, {"role", "system"}});
    if (!input.messages) {
        messages.push_back({{"content", input.prompt}, {"role", "user"}});
    } else {
        for (const auto& turn : input.messages->turns) {
            std::string text;
            // Parts are joined with nothing between them: "Hello, " and "world" give "Hello,
            // world", so any spacing must already be in the parts.
            if (const auto* whole = std::get_if<std::string>(&turn.content)) text = *whole;
            else
                for (const auto& part : std::get<std::vector<ContentPart>>(turn.content)) text += part.text;
            messages.push_back({{"content", std::move(text)}, {"role", turn.role}});
        }
    }
    json body = {{"messages", std::move(messages)},
                 {"model", input.model},
                 {"stream", true},
                 {"stream_options", {{"include_usage", true}}}};
    // Same defaults and float rounding as runBody; a change to either there has to be repeated
    // here.
    body["max_tokens"] = options.maxTokens.value_or(kDefaultMaxTokens);
    body["temperature"] = shortestDouble(options.temperature.value_or(kDefaultTemperature));
    return compact(body);
}

// Skips runBody but shares promptPart with the run, so system, thinking and messages are counted
// exactly as they would be sent. maxTokens and temperature in the options have no effect.
std::string buildCountTokensBody(std::string_view model, std::string_view prompt, const PromptOptions& options) {
    return compact(promptPart(model, singlePrompt(prompt), options));
}

std::string buildCountTokensBody(std::string_view model, const Conversation& messages, const PromptOptions& options) {
    return compact(promptPart(model, conversationJson(messages), options));
}

// Chooses between conversation and prompt by the same test as buildRequestBody, which keeps the
// count and the run on the same input.
std::string buildCountTokensBody(const PromptInput& input) {
    return input.messages ? buildCountTokensBody(input.model, *input.messages, input.options)
                          : buildCountTokensBody(input.model, input.prompt, input.options);
}

}  // namespace folioray
