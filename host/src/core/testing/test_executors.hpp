#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/executor.hpp"

namespace folioray::testkit {

// Runs every task on a real executor after a pause chosen per task, in
// submission order (0, 1, 2…): how a slow disk or keyring looks to the host.
class SlowExecutor final : public Executor {
public:
    SlowExecutor(Executor& inner, std::function<std::chrono::milliseconds(int index)> pause)
        : inner_(inner), pause_(std::move(pause)) {}

    bool submit(Task task) override {
        const auto pause = pause_(next_++);
        return inner_.submit([task = std::move(task), pause](std::stop_token stop) {
            std::this_thread::sleep_for(pause);
            task(stop);
        });
    }

private:
    Executor& inner_;
    std::function<std::chrono::milliseconds(int)> pause_;
    std::atomic<int> next_ = 0;
};

// Holds every task until the test opens the gate, and records the threads
// the tasks ran on.
class GatedExecutor final : public Executor {
public:
    explicit GatedExecutor(Executor& inner) : inner_(inner) {}
    ~GatedExecutor() override { open(); }

    bool submit(Task task) override {
        {
            std::lock_guard lock(mutex_);
            ++submitted_;
        }
        return inner_.submit([this, task = std::move(task)](std::stop_token stop) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return open_; });
                threads_.push_back(std::this_thread::get_id());
            }
            task(stop);
        });
    }

    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int submitted() const {
        std::lock_guard lock(mutex_);
        return submitted_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    Executor& inner_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int submitted_ = 0;
    std::vector<std::thread::id> threads_;
};

}  // namespace folioray::testkit
