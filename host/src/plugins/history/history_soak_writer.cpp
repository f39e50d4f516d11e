// Writes versions into a history store until it is killed, telling each
// step on stdout: 'p' a piece of an object written, 'w' all of it, 'o' renamed into place, 'i' an
// index committed, 'R' a version recorded. Every fourth version it prunes
// against a small cap, so objects are removed under the kill too.
//
//   history_soak_writer <root> <first version number>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "plugins/history/history_store.hpp"
#include "plugins/history/soak_text.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto tell = [](char c) {
        while (::write(1, &c, 1) < 0) {
        }
    };
    folioray::HistoryStore store(argv[1], {.quality = 4, .phase = [&](std::string_view phase) {
                                               tell(phase == "object-piece"       ? 'p'
                                                    : phase == "object-written" ? 'w'
                                                    : phase == "object-committed" ? 'o'
                                                                                  : 'i');
                                           }});
    for (long k = std::atol(argv[2]);; ++k) {
        const auto version = folioray::soakVersion(k);
        auto recorded = store.record(version.path, version.text, "save", version.at);
        if (!recorded) return 1;
        tell('R');
        if (k % 4 == 3 && !store.prune(version.at, 256u << 10)) return 1;
    }
}
