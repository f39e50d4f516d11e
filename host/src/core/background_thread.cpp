#include "core/background_thread.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace folioray {

bool BackgroundThread::submit(Task task) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    queue_.push_back(std::move(task));
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { work(stop); });
    wake_.notify_one();
    return true;
}

void BackgroundThread::work(std::stop_token stop) {
    // On Linux both belong to the thread. SCHED_IDLE runs it only on a
    // processor nothing else wants; the nice value is what is left where that
    // policy is refused. Failing both only costs the interface some speed, so
    // the work runs anyway.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNice);
    const sched_param none{};
    ::sched_setscheduler(::gettid(), SCHED_IDLE, &none);
    std::unique_lock lock(mutex_);
    while (true) {
        if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            task(stop);
        } catch (...) {
            // A task reports its own failures; nothing may end the thread.
        }
        task = nullptr;
        lock.lock();
    }
}

void BackgroundThread::shutdown() {
    std::jthread thread;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        queue_.clear();
        thread.swap(thread_);
    }
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
}

}  // namespace folioray
