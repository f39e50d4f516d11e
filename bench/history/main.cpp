// The cost of one version of a 1 MB note, on the worker pool as the app
// runs it: the history plugin registered exactly as in the app, a note in a
// real folder, and for each round a different text saved to it and
// history_saved called (read, hash, compress, write the object and the index
// atomically, fsync). Printed: the time from the call to its answer, and the
// same for history_snapshot (the text handed over, as before a replacement),
// against a floor of 20 ms.
//
//   bench/history/run.sh [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/command_registry.hpp"
#include "core/fs_scope.hpp"
#include "core/resource_table.hpp"
#include "core/testing/recording_event_sink.hpp"
#include "core/worker_pool.hpp"
#include "plugins/history/history_plugin.hpp"

namespace {

using namespace folioray;
using Clock = std::chrono::steady_clock;
constexpr double kFloorMs = 20;

// Markdown of about `bytes`, the kind of text a note holds.
std::string note(std::size_t bytes, int seed) {
    static const char* const kWords[] = {"appunti", "progetto", "analisi", "modello", "risposta", "contesto",
                                         "esempio", "vincolo", "obiettivo", "sezione", "tabella", "funzione"};
    std::string text;
    unsigned x = 12345;
    int n = 0;
    while (text.size() < bytes) {
        if (n % 9 == 0) text += "\n## Capitolo " + std::to_string(n) + "\n\n";
        for (int i = 0; i < 14; ++i) {
            x = x * 1103515245u + 12345u;
            text += kWords[(x >> 16) % 12];
            text += ' ';
        }
        text += "con **grassetto** e `codice " + std::to_string(n) + "`.\n";
        ++n;
    }
    // Each round changes a line in the middle, as an edit does.
    text.insert(text.size() / 2, "modifica " + std::to_string(seed) + "\n");
    return text;
}

double call(CommandRegistry& registry, const std::string& name, PageJson args) {
    std::promise<CommandResult> answered;
    auto done = answered.get_future();
    const auto start = Clock::now();
    registry.dispatch(name, std::move(args), [&](CommandResult r) { answered.set_value(std::move(r)); });
    CommandResult result = done.get();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!result.ok()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), result.error().c_str());
        std::exit(1);
    }
    if (result.value().json().value("recorded", false) != true) {
        std::fprintf(stderr, "%s kept no version\n", name.c_str());
        std::exit(1);
    }
    return ms;
}

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    std::printf("  %-38s median %6.2f ms  p95 %6.2f ms  max %6.2f ms   floor %.0f ms: %s\n", what, median, p95, ms.back(),
                kFloorMs, median <= kFloorMs ? "within" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "folioray-history-bench-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const fs::path vault = dir / "vault";
    fs::create_directories(vault);
    const std::string path = (vault / "nota.md").string();

    WorkerPool pool;
    CommandRegistry registry;
    testkit::RecordingEventSink events;
    ResourceTable resources;
    FsScope scope({vault});
    PluginHost host{registry, events, resources, pool};
    // Interval 0: every save is a version.
    auto plugin = registerHistoryPlugin(host, scope, HistoryConfig{dir / "history", 0, 1ull << 40, {}});

    std::vector<double> saved, snapshot;
    for (int i = 0; i < rounds; ++i) {
        const std::string text = note(1 << 20, i);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        saved.push_back(call(registry, "history_saved", {{"path", path}}));
        const std::string replaced = note(1 << 20, rounds + i);
        snapshot.push_back(call(registry, "history_snapshot", {{"path", path}, {"text", replaced}, {"reason", "replace"}}));
    }
    std::printf("history: one version of a 1 MB note on the worker pool, %d rounds each\n", rounds);
    report("history_saved (file read from disk)", saved);
    report("history_snapshot (text handed over)", snapshot);
    plugin.reset();
    pool.shutdown();
    fs::remove_all(dir);
    return 0;
}
