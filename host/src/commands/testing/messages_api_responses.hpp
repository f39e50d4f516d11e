#pragma once

#include <string>
#include <string_view>

#include "core/testing/loopback_server.hpp"

namespace folioray::testkit {

// Response pieces in the Messages API's streaming form, for a loopback
// server in the provider's place.
std::string sseResponseHead();
std::string sseEvent(std::string_view type, std::string_view data);
std::string textDeltaEvent(std::string_view text);
std::string messageStartEvent(unsigned inputTokens);
std::string messageDeltaEvent(unsigned outputTokens, std::string_view stopReason);

}  // namespace folioray::testkit
