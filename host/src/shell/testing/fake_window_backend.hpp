#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_backend.hpp"

namespace folioray {

// A window that does nothing by itself: it writes down what the flows asked
// of it, and the test answers in their place (the page, the user, the clock).
class FakeWindowBackend : public WindowBackend {
public:
    // What the flows asked, in order, e.g. "page: <script>", "timer 5000ms".
    std::vector<std::string> calls;
    std::string uri;  // the main frame's

    void callPageFunction(std::string_view body, std::function<void(bool)> done) override {
        calls.push_back("page: " + std::string(body));
        pageAnswers.push_back(std::move(done));
    }
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override {
        calls.push_back("timer " + std::to_string(delay.count()) + "ms");
        auto timer = std::make_unique<FakeTimer>(*this, std::move(fire));
        timers.push_back(timer.get());
        return timer;
    }
    void askCloseUnsaved(std::function<void(bool)> done) override {
        calls.push_back("ask user");
        userAnswers.push_back(std::move(done));
    }
    void closeWindow() override { calls.push_back("close window"); }
    std::string mainFrameUri() const override { return uri; }
    void loadPage(const std::string& target) override { calls.push_back("load " + target); }
    void openExternally(const std::string& target) override { calls.push_back("browser " + target); }
    void returnFreedMemorySoon() override { calls.push_back("trim memory"); }

    // The oldest call into the page that has not been answered settles.
    bool answerPage(bool resolvedTrue) { return settle(pageAnswers, resolvedTrue); }
    bool answerUser(bool closeAnyway) { return settle(userAnswers, closeAnyway); }
    // Every timer still running fires; false when none was.
    bool fireTimers() {
        auto due = timers;
        for (FakeTimer* t : due)
            if (std::erase(timers, t)) std::exchange(t->fire, nullptr)();
        return !due.empty();
    }
    bool timerRunning() const { return !timers.empty(); }

private:
    struct FakeTimer : Timer {
        FakeTimer(FakeWindowBackend& b, std::function<void()> f) : backend(b), fire(std::move(f)) {}
        ~FakeTimer() override { std::erase(backend.timers, this); }
        FakeWindowBackend& backend;
        std::function<void()> fire;
    };

    template <class Answers>
    static bool settle(Answers& pending, bool value) {
        if (pending.empty()) return false;
        auto answer = std::move(pending.front());
        pending.erase(pending.begin());
        answer(value);
        return true;
    }

    std::vector<std::function<void(bool)>> pageAnswers;
    std::vector<std::function<void(bool)>> userAnswers;
    std::vector<FakeTimer*> timers;
};

}  // namespace folioray
