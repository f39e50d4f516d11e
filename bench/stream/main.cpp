// Streaming throughput and memory of the host's prompt execution.
//
// A loopback server plays the provider and sends a long answer in small
// content_block_delta events; run_prompt (registered exactly as in the app,
// reading its key from a real keyring) reads it. Printed per answer size:
// deltas per second, answer and wire bytes per second, and the process's
// resident memory before the run and at its peak. Each size runs in a fresh
// process so the peaks do not mix.
//
// Build and run (from the repository root):
//   bench/stream/run.sh            # 1 MB and 10 MB answers
//   bench/stream/run.sh 1 10 50    # answer sizes in MB
// run.sh configures bench/stream/CMakeLists.txt into build/bench-stream,
// builds the stream_bench target and runs it inside a throwaway keyring.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/own_commands.hpp"
#include "commands/testing/messages_api_responses.hpp"
#include "core/testing/recording_event_sink.hpp"
#include "core/worker_pool.hpp"

namespace {

using namespace folioray;
using Clock = std::chrono::steady_clock;

// 16 bytes of text per event, accented letters included.
constexpr std::string_view kFragment = "parola è così ";


// Counts what reaches the page without keeping it.
class CountingSink : public EventSink {
public:
    void emit(std::string event, PageJson payload) override {
        if (event.starts_with("prompt:delta:")) {
            deltas.fetch_add(1, std::memory_order_relaxed);
            textBytes.fetch_add(payload["text"].get_ref<const std::string&>().size(), std::memory_order_relaxed);
        } else {
            terminal = payload.dump();
        }
    }
    std::atomic<std::uint64_t> deltas = 0;
    std::atomic<std::uint64_t> textBytes = 0;
    std::string terminal;
};

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

int runOne(double megabytes) {
    const auto answerBytes = static_cast<std::uint64_t>(megabytes * 1024 * 1024);
    const std::uint64_t events = answerBytes / kFragment.size();
    std::atomic<std::uint64_t> wireBytes = 0;

    testkit::LoopbackServer server([&](const testkit::ReceivedRequest&, testkit::ServerConnection& c) {
        c.send(testkit::sseResponseHead());
        c.sendChunk(testkit::messageStartEvent(12));
        const std::string event = testkit::textDeltaEvent(kFragment);
        std::string batch;
        for (int i = 0; i < 64; ++i) batch += event;  // about 8 KB per write, like a busy TLS stream
        std::uint64_t sent = 0;
        while (sent + 64 <= events) {
            if (!c.sendChunk(batch)) return;
            sent += 64;
            wireBytes += batch.size();
        }
        for (; sent < events; ++sent) c.sendChunk(event);
        c.sendChunk(testkit::messageDeltaEvent(static_cast<unsigned>(events), "end_turn") +
                    testkit::sseEvent("message_stop", R"({"type":"message_stop"})"));
        c.endChunks();
    });

    CommandRegistry registry;
    CountingSink sink;
    WorkerPool pool;
    auto own = registerOwnCommands(registry, sink, pool, OwnCommandsConfig{server.url("/v1/messages")});
    if (!testkit::callAndWait(registry, "save_api_key", {{"provider", "anthropic"}, {"key", "sk-bench"}}).ok()) {
        std::fprintf(stderr, "no keyring: run through bench/stream/run.sh\n");
        return 1;
    }

    const long baselineKb = residentKb();
    std::atomic<long> peakKb = baselineKb;
    std::atomic<bool> finished = false;
    std::thread sampler([&] {
        while (!finished) {
            peakKb = std::max(peakKb.load(), residentKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    std::atomic<bool> replied = false;
    bool ok = false;
    const auto start = Clock::now();
    testkit::callCommand(registry, "run_prompt",
                         {{"executionId", "bench"}, {"provider", "anthropic"}, {"model", "claude-bench"},
                          {"prompt", "Scrivi a lungo."}, {"options", nlohmann::json::object()}},
                         [&](CommandResult r) {
                             ok = r.ok();
                             replied = true;
                         });
    while (!replied) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    finished = true;
    sampler.join();

    if (!ok || sink.deltas != events) {
        std::fprintf(stderr, "run failed: %s, %llu of %llu deltas\n", sink.terminal.c_str(),
                     static_cast<unsigned long long>(sink.deltas.load()), static_cast<unsigned long long>(events));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%8.1f MB answer | %9llu deltas in %6.2f s | %10.0f deltas/s | answer %7.1f MB/s | wire %7.1f MB/s | "
                "RSS before %6.1f MB, peak %6.1f MB (getrusage max %6.1f MB)\n",
                megabytes, static_cast<unsigned long long>(events), seconds, events / seconds,
                sink.textBytes / seconds / (1024 * 1024), wireBytes / seconds / (1024 * 1024), baselineKb / 1024.0,
                peakKb / 1024.0, usage.ru_maxrss / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--one") return runOne(std::atof(argv[2]));

    std::vector<std::string> sizes;
    for (int i = 1; i < argc; ++i) sizes.emplace_back(argv[i]);
    if (sizes.empty()) sizes = {"1", "10"};
    std::printf("run_prompt streaming from a loopback provider, %zu-byte text per event\n", kFragment.size());
    int failures = 0;
    for (const auto& size : sizes) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--one", size.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return failures == 0 ? 0 : 1;
}
