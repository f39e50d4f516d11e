/*
 * Walks a block of bytes once, one UTF-8 sequence at a time, and refuses it at the first byte that
 * text cannot hold; an empty block passes.
 */
#include "plugins/vault/text_sniff.hpp"

#include <cstddef>

namespace folioray {

bool looksLikeText(std::string_view head, bool wholeFile) {
    const auto* s = reinterpret_cast<const unsigned char*>(head.data());
    const std::size_t n = head.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;       // overlong
            else if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;       // overlong
            else if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            // For "ok \xE2\x82" the lead is at i = 3 with len 3, and k = 2 reaches n = 5 with no
            // bad byte seen: true for a partial block, false for a whole file.
            if (i + k == n) return !wholeFile;
            const unsigned char b = s[i + k];
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace folioray
