/*
 * Results become JSON envelopes, with bytes encoded as Base64, and message batches become a script
 * calling the page's runtime with their JSON text.
 */
#include "shell/reply_envelope.hpp"

#include <string_view>

namespace folioray {

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, read as four 6-bit indexes: "foo" is 0x666f6f, giving 25, 38,
        // 61, 47, so "Zm9v".
        const std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out += kAlphabet[n >> shift & 63];
    }
    if (const std::size_t left = bytes.size() - i) {
        // One or two bytes remain; missing ones count as zero and padding completes the four
        // characters, so "f" becomes "Zg==".
        const std::uint32_t n = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += left == 2 ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

PageJson replyEnvelope(const CommandResult& result) {
    if (!result.ok()) return PageJson{{"ok", false}, {"error", result.error()}};
    // Bytes go as Base64 text: an ArrayBuffer does not survive the trip to the page.
    if (const auto& bytes = result.value().bytes())
        return PageJson{{"ok", true}, {"value", result.value().json()}, {"bytes", base64Encode(*bytes)}};
    return PageJson{{"ok", true}, {"value", result.value().json()}};
}

std::string pageJsonText(const PageJson& value) {
    return value.dump(-1, ' ', false, PageJson::error_handler_t::replace);
}

std::string deliveryScript(const PageJson& batch) {
    // The guard makes the script do nothing while the page has no bridge runtime.
    return "window.__FOLIORAY_BRIDGE__&&window.__FOLIORAY_BRIDGE__.deliver(" + pageJsonText(batch) + ")";
}

}  // namespace folioray
