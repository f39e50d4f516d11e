/*
 * Runs tasks on an executor while holding back a task whose keys conflict with an earlier entry
 * still in the list. submit() appends an entry and startable() picks what may go; start() hands
 * those over, and run() executes one, erases it and looks again, so a finished task releases its
 * successors. mutex_ guards the list and stopped_, while tasks and executor calls run outside it.
 */
#include "core/task_queue.hpp"

namespace folioray {

TaskQueue::TaskQueue(Executor& executor, Conflicts conflicts) : executor_(executor), conflicts_(std::move(conflicts)) {}

TaskQueue::~TaskQueue() { stop(); }

// The key from a is passed first. An empty key list conflicts with nothing.
bool TaskQueue::conflict(const std::vector<std::string>& a, const std::vector<std::string>& b) const {
    for (const auto& x : a)
        for (const auto& y : b)
            if (conflicts_(x, y)) return true;
    return false;
}

bool TaskQueue::submit(std::vector<std::string> keys, Task task) {
    std::vector<Entries::iterator> ready;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
        entries_.push_back(Entry{std::move(keys), std::move(task)});
        ready = startable();
    }
    // Must stay outside the lock: a refusing executor makes start() call run() right here, and
    // run() locks mutex_.
    start(std::move(ready));
    return true;
}

std::vector<TaskQueue::Entries::iterator> TaskQueue::startable() {
    std::vector<Entries::iterator> ready;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->started) continue;
        bool blocked = false;
        // Waiting entries block too: with {a} running and {a,b} waiting, a new {b} stays behind
        // {a,b}.
        for (auto earlier = entries_.begin(); earlier != it && !blocked; ++earlier)
            blocked = conflict(earlier->keys, it->keys);
        if (blocked) continue;
        it->started = true;
        ready.push_back(it);
    }
    return ready;
}

void TaskQueue::start(std::vector<Entries::iterator> ready) {
    for (auto entry : ready) {
        // An executor that has shut down leaves the work to this thread: a
        // queued file write must still happen.
        if (!executor_.submit([this, entry](std::stop_token stop) { run(entry, stop); })) run(entry, {});
    }
}

void TaskQueue::run(Entries::iterator entry, std::stop_token executorStop) {
    Task task;
    {
        std::lock_guard lock(mutex_);
        task = std::move(entry->task);
    }
    {
        std::stop_source either;
        // The task takes one token, so both stop sources are forwarded into it. A default token
        // never fires.
        std::stop_callback fromExecutor(executorStop, [&] { either.request_stop(); });
        std::stop_callback fromQueue(stop_.get_token(), [&] { either.request_stop(); });
        try {
            task(either.get_token());
        } catch (...) {
            // A task reports its own failures.
        }
        // Frees the task's captures before its entry leaves the list, so they are gone when
        // drain() returns.
        task = nullptr;
    }
    std::vector<Entries::iterator> ready;
    {
        std::lock_guard lock(mutex_);
        entries_.erase(entry);
        if (!stopped_) ready = startable();
        changed_.notify_all();
    }
    // With nothing left to start, the queue may already be gone (a drain
    // returned): touch no member from here on.
    if (!ready.empty()) start(std::move(ready));
}

bool TaskQueue::idleFor(const std::vector<std::string>& keys) const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        if (conflict(entry.keys, keys)) return false;
    return true;
}

void TaskQueue::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entries_.empty(); });
}

void TaskQueue::stop() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    // Started entries stay, since run() still holds iterators to them and erases them itself.
    entries_.remove_if([](const Entry& e) { return !e.started; });
    stop_.request_stop();
    changed_.wait(lock, [this] { return entries_.empty(); });
}

}  // namespace folioray
