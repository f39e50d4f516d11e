/*
 * Checks TaskQueue's ordering, parallel runs, idleFor(), stop() and the fallback for an executor
 * that refuses work. Tasks write to a Journal or to atomics, and latches, drain() or stop() bring
 * the test thread in step with them before results are compared. The pool is declared before the
 * queue, so the queue is destroyed first, while its executor still exists.
 */
#include "core/task_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <thread>

#include "core/testing/test_executors.hpp"
#include "core/worker_pool.hpp"

namespace folioray {
namespace {

using namespace std::chrono_literals;

// Keys conflict when they are equal.
bool sameKey(std::string_view a, std::string_view b) { return a == b; }

// Collects what tasks write from several threads; entries() returns a copy, so a test can compare
// it while tasks still add.
class Journal {
public:
    void add(std::string what) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(what));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

TEST(TaskQueue, ConflictingTasksRunInSubmissionOrderHoweverSlowTheEarlierOnes) {
    WorkerPool pool;
    // The first task is the slowest: run side by side, the later ones would finish first.
    testkit::SlowExecutor slow(pool, [](int i) { return std::chrono::milliseconds(std::max(0, 150 - 30 * i)); });
    Journal journal;
    TaskQueue queue(slow, TaskQueue::always);
    // Tasks 0 to 5 get pauses of 150, 120, 90, 60, 30 and 0 ms. Each reaches the executor only
    // after the one before it was erased, so the pause index matches i.
    for (int i = 0; i < 6; ++i) queue.submit({"note"}, [&, i](std::stop_token) { journal.add(std::to_string(i)); });
    queue.drain();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST(TaskQueue, UnrelatedTasksRunSideBySide) {
    WorkerPool pool;
    TaskQueue queue(pool, sameKey);
    constexpr int kTasks = 4;
    std::latch allStarted(kTasks);
    std::atomic<int> finished = 0;
    // The keys differ, key-0 to key-3, so sameKey finds no conflict and all four are handed over
    // at once.
    for (int i = 0; i < kTasks; ++i)
        queue.submit({"key-" + std::to_string(i)}, [&](std::stop_token) {
            allStarted.arrive_and_wait();  // never returns if one had to wait for another
            ++finished;
        });
    queue.drain();
    EXPECT_EQ(finished, kTasks);
}

TEST(TaskQueue, ATaskWaitsOnlyForEarlierTasksItConflictsWith) {
    WorkerPool pool;
    TaskQueue queue(pool, sameKey);
    Journal journal;
    // Keeps the first task running, and its key busy, until the checks in the middle are done.
    std::latch release(1);
    queue.submit({"a"}, [&](std::stop_token) {
        release.wait();
        journal.add("a1");
    });
    queue.submit({"b"}, [&](std::stop_token) { journal.add("b"); });
    queue.submit({"a"}, [&](std::stop_token) { journal.add("a2"); });
    queue.submit({"a", "b"}, [&](std::stop_token) { journal.add("ab"); });  // like a rename from a to b

    // Polls for up to about a second (500 times 2 ms) for the one task that is free to run.
    for (int i = 0; i < 500 && journal.entries().empty(); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"b"});
    EXPECT_FALSE(queue.idleFor({"a"}));
    EXPECT_FALSE(queue.idleFor({"b"}));  // the rename still waits
    EXPECT_TRUE(queue.idleFor({"c"}));
    // From here the order is fixed: a1 frees a2, and ab has to wait for both.
    release.count_down();
    queue.drain();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"b", "a1", "a2", "ab"}));
    EXPECT_TRUE(queue.idleFor({"a"}));
}

TEST(TaskQueue, StopDropsWaitingTasksAndStopsTheRunningOne) {
    WorkerPool pool;
    TaskQueue queue(pool, TaskQueue::always);
    std::latch started(1);
    std::atomic<bool> sawStop = false;
    std::atomic<bool> laterRan = false;
    queue.submit({"k"}, [&](std::stop_token stop) {
        started.count_down();
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        sawStop = true;
    });
    queue.submit({"k"}, [&](std::stop_token) { laterRan = true; });
    // Makes sure the first task is inside its loop, so that stop() meets a running task and a
    // waiting one.
    started.wait();
    queue.stop();
    // Can be read at once, because stop() returns only after the running task's entry has been
    // erased.
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(laterRan);
    EXPECT_FALSE(queue.submit({"k"}, [&](std::stop_token) { laterRan = true; }));
    EXPECT_FALSE(laterRan);
}

TEST(TaskQueue, WorkQueuedWhenThePoolHasShutDownStillRuns) {
    WorkerPool pool;
    pool.shutdown();
    TaskQueue queue(pool, TaskQueue::always);
    Journal journal;
    // The pool refuses each task, so submit() runs it on this thread and returns when it is done.
    for (int i = 0; i < 3; ++i) queue.submit({"k"}, [&, i](std::stop_token) { journal.add(std::to_string(i)); });
    queue.drain();
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"0", "1", "2"}));
}

}  // namespace
}  // namespace folioray
