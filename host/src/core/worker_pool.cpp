/*
 * Queues tasks for threads waiting on wake_, adding a thread when the queue outgrows the free
 * ones. submit() and work() share queue_ and available_ under mutex_, and shutdown() ends both.
 */
#include "core/worker_pool.hpp"

namespace folioray {

bool WorkerPool::submit(Task task) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    queue_.push_back(std::move(task));
    // Queued tasks already claim free workers: with 2 free and 2 queued, a third task makes 3 > 2
    // and adds a worker.
    if (queue_.size() > available_) {
        ++available_;
        workers_.emplace_back([this, stop = stop_.get_token()] { work(stop); });
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        --available_;
        lock.unlock();
        try {
            task(stop);
        } catch (...) {
            // A task reports its own failures; nothing may end the worker.
        }
        // Destroys the captures outside the lock, before this worker counts as free.
        task = nullptr;
        lock.lock();
        ++available_;
    }
}

void WorkerPool::shutdown() {
    std::vector<std::jthread> workers;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        queue_.clear();
        stop_.request_stop();
        // Moved out so that joining happens without mutex_, which the workers need to exit.
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& worker : workers) worker.join();
}

std::size_t WorkerPool::workerCount() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

}  // namespace folioray
