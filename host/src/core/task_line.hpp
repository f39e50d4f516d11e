#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

#include "core/executor.hpp"

namespace folioray {

// The tasks an executor has not started yet and the loop its threads take
// them in. The worker pool and the background thread differ only in how many
// threads serve the line and how those are started.
class TaskLine {
public:
    using Task = Executor::Task;

    // Any thread. Queues `task`. When more tasks wait than threads are free
    // to take them, `addThread` runs under the line's lock and says whether
    // it started one; a new thread counts as free until it takes a task.
    // False once the line is closed: the task is dropped.
    bool push(Task task, const std::function<bool()>& addThread);

    // On a serving thread: runs the tasks one at a time until `stop` is
    // requested.
    void serve(std::stop_token stop);

    // Drops the tasks not yet started and refuses later ones. `detach` runs
    // under the line's lock, for the owner to take its threads out of reach
    // of a racing push. False, without running it, when already closed.
    bool close(const std::function<void()>& detach);

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Task> queue_;
    std::size_t free_ = 0;
    bool closed_ = false;
};

}  // namespace folioray
