#pragma once

#include "core/command_registry.hpp"
#include "core/event_sink.hpp"
#include "core/executor.hpp"
#include "core/resource_table.hpp"

namespace folioray {

// What the host lends every plugin for the whole run.
struct PluginHost {
    CommandRegistry& commands;
    EventSink& events;        // any thread
    ResourceTable& resources; // objects the page holds by rid
    Executor& executor;       // the worker pool: disk, D-Bus and network work goes here
};

// What a plugin keeps while the app runs: its state and its background work.
// Its command handlers hold that state weakly, so a call that comes after
// the plugin is gone is refused. The app destroys plugins once the window
// has closed, newest first; a destructor finishes or stops the plugin's
// background work (queued file writes complete, downloads stop) before it
// returns.
class Plugin {
public:
    virtual ~Plugin() = default;
};

}  // namespace folioray
