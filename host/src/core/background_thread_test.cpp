/*
 * Runs a real BackgroundThread and judges it from outside: tasks record their order and scheduling
 * values, or whether they ran at all, and the test thread reads those records after a latch or
 * shutdown() has synchronised with the worker.
 */
#include "core/background_thread.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <vector>

namespace folioray {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundThread, RunsTasksOneAfterAnotherAtTheLowestPriorityLeavingTheCallerAsItWas) {
    // On Linux the nice value and policy belong to a thread, so gettid() reads the caller alone;
    // both are compared again at the end.
    const int callerNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    const int callerPolicy = ::sched_getscheduler(::gettid());
    BackgroundThread thread;
    // Plain vectors suffice: one thread runs the tasks in turn, and done.wait() orders their
    // writes before the reads below.
    std::vector<int> order;
    std::vector<int> nice, policy;
    std::latch done(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(thread.submit([&, i](std::stop_token) {
            order.push_back(i);
            nice.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
            policy.push_back(::sched_getscheduler(::gettid()));
            std::this_thread::sleep_for(5ms);  // the next one waits for it
            done.count_down();
        }));
    done.wait();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(nice, (std::vector<int>{BackgroundThread::kNice, BackgroundThread::kNice, BackgroundThread::kNice}));
    EXPECT_EQ(policy, (std::vector<int>{SCHED_IDLE, SCHED_IDLE, SCHED_IDLE}));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), callerNice);
    EXPECT_EQ(::sched_getscheduler(::gettid()), callerPolicy);
}

TEST(BackgroundThread, ShutdownStopsTheRunningTaskDropsTheRestAndRefusesMore) {
    BackgroundThread thread;
    std::latch started(1);
    std::atomic<bool> sawStop = false, laterRan = false;
    thread.submit([&](std::stop_token stop) {
        started.count_down();
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        sawStop = true;
    });
    thread.submit([&](std::stop_token) { laterRan = true; });
    // Without this wait, shutdown() could drop the first task unstarted, and sawStop would stay
    // false.
    started.wait();
    thread.shutdown();
    // shutdown() has joined the thread, so both flags are final.
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(laterRan);
    EXPECT_FALSE(thread.submit([](std::stop_token) {}));
    thread.shutdown();
}

}  // namespace
}  // namespace folioray
