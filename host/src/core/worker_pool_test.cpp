/*
 * Checks that the pool grows for tasks that must overlap, reuses free workers, stops running tasks
 * on shutdown and survives a throwing task. Latches tell the test thread when tasks have started
 * or finished.
 */
#include "core/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>

namespace folioray {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, RunsEveryTaskAtOnceWhenEachWaitsForTheOthers) {
    constexpr int kTasks = 6;
    WorkerPool pool;
    std::latch allStarted(kTasks);
    std::latch allFinished(kTasks);
    for (int i = 0; i < kTasks; ++i)
        pool.submit([&](std::stop_token) {
            allStarted.arrive_and_wait();  // would never return if a task had to queue
            allFinished.count_down();
        });
    allFinished.wait();
    EXPECT_EQ(pool.workerCount(), static_cast<std::size_t>(kTasks));
}

TEST(WorkerPool, ReusesIdleWorkers) {
    WorkerPool pool;
    for (int round = 0; round < 10; ++round) {
        std::latch done(1);
        pool.submit([&](std::stop_token) { done.count_down(); });
        done.wait();
        // The latch opens inside the task, before the worker counts itself free; without the pause
        // the next submit could add a second worker.
        std::this_thread::sleep_for(20ms);  // the worker goes back to waiting
    }
    EXPECT_EQ(pool.workerCount(), 1u);
}

TEST(WorkerPool, ShutdownStopsRunningTasksAndJoins) {
    WorkerPool pool;
    std::latch started(3);
    std::atomic<int> sawStop = 0;
    for (int i = 0; i < 3; ++i)
        pool.submit([&](std::stop_token stop) {
            started.count_down();
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            ++sawStop;
        });
    // All three must be running first, since shutdown() drops queued tasks and sawStop would then
    // stay below 3.
    started.wait();
    pool.shutdown();
    EXPECT_EQ(sawStop, 3);
    std::atomic<bool> ran = false;
    EXPECT_FALSE(pool.submit([&](std::stop_token) { ran = true; }));
    // A second shutdown() returns at once.
    pool.shutdown();
    EXPECT_FALSE(ran);
}

TEST(WorkerPool, ThrowingTaskLeavesTheWorkerUsable) {
    WorkerPool pool;
    // work() catches this; uncaught, it would end the whole process.
    pool.submit([](std::stop_token) { throw std::runtime_error("x"); });
    std::latch done(1);
    pool.submit([&](std::stop_token) { done.count_down(); });
    done.wait();
}

}  // namespace
}  // namespace folioray
