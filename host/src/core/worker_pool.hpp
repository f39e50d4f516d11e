#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/executor.hpp"

namespace folioray {

// The host's worker pool. Runs each submitted task on a thread of its own: a
// free worker when there is one, else a new one. Some tasks are long network
// streams, so none ever waits for another to finish. Workers are kept for
// later tasks.
class WorkerPool final : public Executor {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() override { shutdown(); }

    bool submit(Task task) override;

    // Asks running tasks to stop through their stop token, drops tasks not
    // yet started and joins every worker. Idempotent.
    void shutdown();

    std::size_t workerCount() const;

private:
    void work(std::stop_token stop);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Task> queue_;
    std::vector<std::jthread> workers_;
    std::size_t available_ = 0;  // workers not running a task
    std::stop_source stop_;
    bool stopped_ = false;
};

}  // namespace folioray
