#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/executor.hpp"

namespace folioray {

// The background work of one owner (a plugin, the credential commands) on
// the host's executor. Each task names the keys it touches; two tasks whose
// keys conflict run one after another in submission order, everything else
// runs side by side. That one rule gives a serial queue (every key conflicts
// with every other), independent tasks (none do) or per-file order (paths
// conflict when one holds the other).
//
// Drain or stop the queue before its executor shuts down: a task the
// executor drops unstarted would never finish. (Work that becomes ready after
// the shutdown runs on the thread that submits it instead.)
class TaskQueue {
public:
    using Task = Executor::Task;
    using Conflicts = std::function<bool(std::string_view a, std::string_view b)>;

    static bool always(std::string_view, std::string_view) { return true; }
    static bool never(std::string_view, std::string_view) { return false; }

    TaskQueue(Executor& executor, Conflicts conflicts);
    // Stops: see stop().
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Any thread. Runs `task` once every earlier task with a conflicting key
    // has finished. False when the queue has stopped (the task is dropped).
    bool submit(std::vector<std::string> keys, Task task);

    // True when no task that is waiting or running conflicts with `keys`:
    // work on them done right now cannot overtake queued work.
    bool idleFor(const std::vector<std::string>& keys) const;

    // Waits until every submitted task has run.
    void drain();

    // Drops tasks not yet started, asks running ones to stop through their
    // token and waits for them. Later submits are refused. Idempotent.
    void stop();

private:
    struct Entry {
        std::vector<std::string> keys;
        Task task;
        bool started = false;
    };
    using Entries = std::list<Entry>;

    bool conflict(const std::vector<std::string>& a, const std::vector<std::string>& b) const;
    // Marks the entries that may start now; the caller hands them over.
    std::vector<Entries::iterator> startable();
    void start(std::vector<Entries::iterator> ready);
    void run(Entries::iterator entry, std::stop_token executorStop);

    Executor& executor_;
    Conflicts conflicts_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Entries entries_;  // submission order; an entry leaves when its task has run
    std::stop_source stop_;
    bool stopped_ = false;
};

}  // namespace folioray
