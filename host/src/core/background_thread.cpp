#include "core/background_thread.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace folioray {

bool BackgroundThread::submit(Task task) {
    return line_.push(std::move(task), [this] {
        if (thread_.joinable()) return false;
        thread_ = std::jthread([this](std::stop_token stop) { work(stop); });
        return true;
    });
}

void BackgroundThread::work(std::stop_token stop) {
    // On Linux both belong to the thread. SCHED_IDLE runs it only on a
    // processor nothing else wants; the nice value is what is left where that
    // policy is refused. Failing both only costs the interface some speed, so
    // the work runs anyway.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNice);
    const sched_param none{};
    ::sched_setscheduler(::gettid(), SCHED_IDLE, &none);
    line_.serve(stop);
}

void BackgroundThread::shutdown() {
    std::jthread thread;
    if (!line_.close([&] { thread.swap(thread_); })) return;
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
}

}  // namespace folioray
