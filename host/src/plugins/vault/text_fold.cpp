#include "plugins/vault/text_fold.hpp"

#include <cstring>

#include <glib.h>

namespace folioray {

namespace {

// The code point at `i` and its length in bytes; an invalid byte is
// reported with length 1 and code point -1.
std::pair<gunichar, std::size_t> decodeAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1};
    const gunichar u = g_utf8_get_char_validated(s.data() + i, static_cast<gssize>(s.size() - i));
    if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) return {static_cast<gunichar>(-1), 1};
    return {u, static_cast<std::size_t>(g_utf8_skip[c])};
}

void appendUtf8(std::string& out, gunichar u) {
    char buffer[6];
    const int n = g_unichar_to_utf8(u, buffer);
    out.append(buffer, static_cast<std::size_t>(n));
}

// Appends `run` (ASCII only), lower-cased on request: it folds byte for byte.
void appendAscii(std::string& out, std::string_view run, bool lowerCase) {
    if (!lowerCase) {
        out.append(run);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + run.size());
    char* to = out.data() + at;
    // Without a branch, so the compiler can do many bytes at once.
    for (std::size_t k = 0; k < run.size(); ++k) {
        const auto c = static_cast<unsigned char>(run[k]);
        to[k] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
    }
}

// Where the run of ASCII bytes that starts at `from` ends, eight at a time.
std::size_t asciiRunEnd(std::string_view s, std::size_t from) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t end = from;
    for (std::uint64_t word; end + 8 <= s.size(); end += 8) {
        std::memcpy(&word, s.data() + end, 8);
        if (word & kHighBits) break;
    }
    while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80) ++end;
    return end;
}

// Calls `ascii(from, to)` for each run of ASCII bytes and `piece(folded,
// from)` for each other character. Most notes are mostly ASCII: a run is
// handled whole rather than byte by byte.
template <class Ascii, class Piece>
void fold(std::string_view source, FoldOptions options, Ascii&& ascii, Piece&& piece) {
    for (std::size_t i = 0; i < source.size();) {
        if (static_cast<unsigned char>(source[i]) < 0x80) {
            const std::size_t end = asciiRunEnd(source, i);
            ascii(i, end);
            i = end;
            continue;
        }
        const auto [u, len] = decodeAt(source, i);
        if (u == static_cast<gunichar>(-1)) {
            piece(source.substr(i, 1), i);
            ++i;
            continue;
        }
        std::string folded;
        gunichar parts[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
        const gsize count = options.dropAccents ? g_unichar_fully_decompose(u, FALSE, parts, G_N_ELEMENTS(parts)) : 0;
        if (count == 0) {
            appendUtf8(folded, options.lowerCase ? g_unichar_tolower(u) : u);
        } else {
            for (gsize k = 0; k < count; ++k) {
                if (g_unichar_type(parts[k]) == G_UNICODE_NON_SPACING_MARK) continue;
                appendUtf8(folded, options.lowerCase ? g_unichar_tolower(parts[k]) : parts[k]);
            }
        }
        piece(std::string_view(folded), i);
        i += len;
    }
}

}  // namespace

FoldedText foldText(std::string_view source, FoldOptions options) {
    FoldedText out;
    out.text.reserve(source.size());
    out.origin.reserve(source.size() + 1);
    fold(
        source, options,
        [&](std::size_t from, std::size_t to) {
            appendAscii(out.text, source.substr(from, to - from), options.lowerCase);
            for (std::size_t k = from; k < to; ++k) out.origin.push_back(static_cast<std::uint32_t>(k));
        },
        [&](std::string_view piece, std::size_t from) {
            out.text.append(piece);
            out.origin.insert(out.origin.end(), piece.size(), static_cast<std::uint32_t>(from));
        });
    out.origin.push_back(static_cast<std::uint32_t>(source.size()));
    return out;
}

std::string foldedString(std::string_view source, FoldOptions options) {
    std::string out;
    out.reserve(source.size());
    fold(
        source, options, [&](std::size_t from, std::size_t to) { appendAscii(out, source.substr(from, to - from), options.lowerCase); },
        [&](std::string_view piece, std::size_t) { out.append(piece); });
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [u, len] = decodeAt(utf8, i);
        units += u != static_cast<gunichar>(-1) && u > 0xFFFF ? 2 : 1;
        i += len;
    }
    return units;
}

}  // namespace folioray
