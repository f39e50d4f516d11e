#include "commands/unicode_text.hpp"

#include <cstdint>

// Our own decoding rather than GLib's: this is a pure module (the SSE fuzz
// target builds it without GLib), and GLib differs from what the page does.
// g_utf8_make_valid replaces every bad byte, so a cut "\xE2\x82" gives two
// U+FFFD where TextDecoder gives one; g_unichar_isspace leaves out U+000B and
// U+0085, which are White_Space.

namespace folioray {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `i`, or 0 with `invalidLength`
// set to how many bytes form the maximal invalid prefix (at least 1).
std::size_t sequenceLength(std::string_view s, std::size_t i, std::size_t& invalidLength) {
    // char may be signed, so bytes go through uint8_t; otherwise those from 0x80 up could compare
    // as negative.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    invalidLength = 1;
    if (lead < 0x80) return 1;

    std::size_t length;
    // Only the second byte has a narrower range for some leads; later bytes use the full 0x80 to
    // 0xBF.
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;      // overlong
        if (lead == 0xED) high = 0x9F;     // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;      // overlong
        if (lead == 0xF4) high = 0x8F;     // above U+10FFFF
    } else {
        // Reached by stray continuation bytes, by 0xC0 and 0xC1, which could only start overlong
        // forms, and by 0xF5 and above.
        return 0;
    }

    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size()) return 0;
        const std::uint8_t b = byte(i + k);
        const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!ok) return 0;
        // Grows with each accepted byte. F0 9F 99 followed by z fails at the fourth byte with 3
        // set, so those three bytes become one replacement and z is read afresh.
        invalidLength = k + 1;
    }
    return length;
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Needs a length that sequenceLength returned as non-zero, since nothing is checked here. E2 82 AC
// gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
char32_t scalarAt(std::string_view s, std::size_t i, std::size_t length) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[i + k])); };
    switch (length) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t invalid;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(text, i, invalid);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string decodeUtf8Lossy(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t invalid;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = sequenceLength(bytes, i, invalid);
        if (n == 0) {
            out += kReplacement;
            // At least 1, so the loop moves on even over bad bytes.
            i += invalid;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Returns a view into `text`, so it is valid only as long as the caller's bytes are. A count
// beyond the end gives the whole text.
std::string_view firstScalars(std::string_view text, std::size_t count) {
    std::size_t i = 0, invalid;
    for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
        const std::size_t n = sequenceLength(text, i, invalid);
        i += n == 0 ? invalid : n;
    }
    return text.substr(0, i);
}

std::string_view trimUnicodeWhitespace(std::string_view text) {
    std::size_t invalid;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = sequenceLength(text, begin, invalid);
        // The zero check must come first, because scalarAt would take a length of 0 for a
        // four-byte sequence.
        if (n == 0 || !isWhiteSpace(scalarAt(text, begin, n))) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        const std::size_t n = sequenceLength(text, start, invalid);
        // The sequence must end exactly at `end`, or trimming stops. For " è " the last space
        // goes, then the step back lands on C3: two bytes, U+00E8, not white space, so è stays.
        if (n != end - start || !isWhiteSpace(scalarAt(text, start, n))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace folioray
