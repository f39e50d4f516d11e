#pragma once

#include <memory>
#include <string>

#include "core/command_registry.hpp"
#include "core/event_sink.hpp"
#include "core/executor.hpp"
#include "core/fs_scope.hpp"

namespace folioray {

// The file or folder the user asked Folioray to open, from its own command
// line or from a later launch handed over by the running instance. The page
// takes it with `app_take_open_request` when it starts and whenever the
// event "app:open-request" tells it a new one has come; until then the
// latest request waits here, so one that arrives before the page listens is
// not lost.
class OpenRequests {
public:
    static constexpr const char* kEvent = "app:open-request";

    // Registers `app_take_open_request`. The folder of a request is offered
    // as the vault when the page takes it: the user chose that folder. The
    // page opens it (`vault_open`) once the note it leaves is written.
    OpenRequests(CommandRegistry& registry, EventSink& events, Executor& executor, FsScope& scope);

    // Main thread. `path` is absolute.
    void arrive(std::string path);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace folioray
