#pragma once

#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/executor.hpp"
#include "core/task_line.hpp"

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
    TaskLine line_;
    // Taken inside the line's lock, never the other way round.
    mutable std::mutex workersMutex_;
    std::vector<std::jthread> workers_;
    std::stop_source stop_;
};

}  // namespace folioray
