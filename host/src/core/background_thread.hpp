#pragma once

#include <stop_token>
#include <thread>

#include "core/executor.hpp"
#include "core/task_line.hpp"

namespace folioray {

// One thread at the lowest scheduling priority (SCHED_IDLE), running its
// tasks one after another: for long reads that must never take the
// processor from the interface (the window, the web view) while it has
// work. Such a task still runs at full speed on a processor left idle, and
// slowly on a machine kept busy by other programs.
//
// The priority is lowered once, on a thread that does nothing else: an
// unprivileged thread could not raise it back for other work.
class BackgroundThread final : public Executor {
public:
    BackgroundThread() = default;
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;
    ~BackgroundThread() override { shutdown(); }

    // Any thread. The thread starts with the first task.
    bool submit(Task task) override;

    // Asks the running task to stop through its token, drops the tasks not
    // yet started and joins the thread. Idempotent.
    void shutdown();

    // The nice value the thread runs at, where SCHED_IDLE is refused.
    static constexpr int kNice = 19;

private:
    void work(std::stop_token stop);

    TaskLine line_;
    std::jthread thread_;  // touched under the line's lock
};

}  // namespace folioray
