#pragma once

#include <functional>
#include <stop_token>

namespace folioray {

// Somewhere to run work off the main thread. The token asks a task to stop
// early (the host is closing).
class Executor {
public:
    using Task = std::function<void(std::stop_token)>;

    virtual ~Executor() = default;

    // Any thread. False when the executor no longer runs tasks (it has shut
    // down); the task was dropped.
    virtual bool submit(Task task) = 0;
};

}  // namespace folioray
