#include "core/task_line.hpp"

namespace folioray {

bool TaskLine::push(Task task, const std::function<bool()>& addThread) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(task));
    if (queue_.size() > free_ && addThread()) ++free_;
    wake_.notify_one();
    return true;
}

void TaskLine::serve(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        --free_;
        lock.unlock();
        try {
            task(stop);
        } catch (...) {
            // A task reports its own failures; nothing may end the thread.
        }
        // Whatever the task captured goes before the next one waits.
        task = nullptr;
        lock.lock();
        ++free_;
    }
}

bool TaskLine::close(const std::function<void()>& detach) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    closed_ = true;
    queue_.clear();
    detach();
    return true;
}

}  // namespace folioray
