#pragma once

#include <memory>
#include <string>

#include "shell/command_registry.hpp"
#include "shell/event_sink.hpp"

namespace folioray {

struct OwnCommandsConfig {
    std::string apiUrl;  // full URL of the provider's Messages endpoint
};

// Owns what the program's own commands need while the app runs (the prompt
// worker pool). Destroying it ends running prompt executions without waiting
// for their streams and without touching the registry or sink afterwards.
class OwnCommands {
public:
    virtual ~OwnCommands() = default;
};

// Registers run_prompt, has_api_key, save_api_key and delete_api_key.
// `events` must outlive the returned object.
std::unique_ptr<OwnCommands> registerOwnCommands(CommandRegistry& registry, EventSink& events,
                                                 const OwnCommandsConfig& config);

}  // namespace folioray
