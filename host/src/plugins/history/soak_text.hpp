#pragma once

#include <cstdint>
#include <string>

namespace folioray {

// The soak's k-th version: which note, when, and a text of some 300 KB that
// differs from every other's and compresses like prose.
struct SoakVersion {
    std::string path;
    std::int64_t at;
    std::string text;
};

inline SoakVersion soakVersion(long k) {
    static const char* const kWords[] = {"nota", "versione", "testo", "cronologia", "ripristina", "prompt", "## Titolo\n", "- voce\n"};
    std::string text = "# Versione " + std::to_string(k) + "\n\n";
    std::uint32_t x = static_cast<std::uint32_t>(k) * 2654435761u + 7;
    while (text.size() < 300 * 1024) {
        x = x * 1103515245u + 12345u;
        text += kWords[(x >> 16) % 8];
        text += (x >> 8) % 11 == 0 ? "\n" : " ";
    }
    return {"/vault/nota-" + std::to_string(k % 3) + ".md", 1'700'000'000'000 + k * 1000, std::move(text)};
}

}  // namespace folioray
