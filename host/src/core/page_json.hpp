#pragma once

#include <nlohmann/json.hpp>

namespace folioray {

// Everything exchanged with the page: command arguments and results, event
// payloads and channel messages. Object keys keep the order they were
// written in, so a payload reaches the page the way the host built it.
using PageJson = nlohmann::ordered_json;

}  // namespace folioray
