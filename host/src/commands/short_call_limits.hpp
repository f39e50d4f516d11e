#pragma once

#include <chrono>

namespace folioray {

// A short call (a token count, the model list) gives up rather than keep the
// page waiting.
struct ShortCallLimits {
    std::chrono::milliseconds total{20000};
    std::chrono::milliseconds connect{10000};
};

}  // namespace folioray
