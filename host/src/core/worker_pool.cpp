/*
 * Starts a thread whenever the task line asks for one, so the pool grows with waiting work and
 * shrinks only at shutdown.
 */
#include "core/worker_pool.hpp"

namespace folioray {

bool WorkerPool::submit(Task task) {
    return line_.push(std::move(task), [this] {
        std::lock_guard lock(workersMutex_);
        workers_.emplace_back([this, stop = stop_.get_token()] { line_.serve(stop); });
        return true;
    });
}

void WorkerPool::shutdown() {
    std::vector<std::jthread> workers;
    if (!line_.close([&] {
            std::lock_guard lock(workersMutex_);
            workers.swap(workers_);
        }))
        return;
    stop_.request_stop();
    // Joined with no lock held, since a finishing task may still call submit.
    for (auto& worker : workers) worker.join();
}

std::size_t WorkerPool::workerCount() const {
    std::lock_guard lock(workersMutex_);
    return workers_.size();
}

}  // namespace folioray
