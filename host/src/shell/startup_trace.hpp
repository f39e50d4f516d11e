#pragma once

#include <string_view>

namespace folioray {

// With FOLIORAY_TRACE_STARTUP set, start-up steps are written to stderr as
// "folioray-trace: STEP EPOCH_MS [DETAIL]", one line each, for bench/startup.
bool startupTraced();
void traceStartup(std::string_view step, std::string_view detail = {});
// The same line for a time taken elsewhere (the page's own clock).
void traceStartupAt(std::string_view step, double epochMs, std::string_view detail = {});

}  // namespace folioray
