/*
 * Writes start-up trace lines to stderr when the environment asks for them; otherwise each call
 * returns early.
 */
#include "shell/startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace folioray {

bool startupTraced() {
    // Read once, on the first call; later changes to the environment have no effect.
    static const bool traced = std::getenv("FOLIORAY_TRACE_STARTUP") != nullptr;
    return traced;
}

void traceStartupAt(std::string_view step, double epochMs, std::string_view detail) {
    if (!startupTraced()) return;
    // Lengths are passed because a string_view need not end in a null character.
    std::fprintf(stderr, "folioray-trace: %.*s %.1f%s%.*s\n", static_cast<int>(step.size()), step.data(), epochMs,
                 detail.empty() ? "" : " ", static_cast<int>(detail.size()), detail.data());
}

void traceStartup(std::string_view step, std::string_view detail) {
    if (!startupTraced()) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    traceStartupAt(step, std::chrono::duration<double, std::milli>(now).count(), detail);
}

}  // namespace folioray
