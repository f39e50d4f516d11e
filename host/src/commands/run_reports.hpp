#pragma once

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "commands/execution_events.hpp"
#include "core/channel_opener.hpp"
#include "core/event_sink.hpp"

namespace folioray {

// Where one run's reports go. Called on the run's worker thread: deltas and
// thinking, then at most one done or error.
class RunReports {
public:
    virtual ~RunReports() = default;
    virtual void delta(std::string text) = 0;
    // The model's thinking before its answer; dropped where nobody shows it.
    virtual void thinking(std::string) {}
    virtual void done(PageJson stats) = 0;
    virtual void error(const std::string& message) = 0;
};

// As named events for the execution's id (prompt:delta:<id>, …); these
// carry no thinking.
class EventReports final : public RunReports {
public:
    EventReports(EventSink& events, std::string_view executionId) : events_(events), names_(executionId) {}
    void delta(std::string text) override { events_.emit(names_.delta, deltaJson(std::move(text))); }
    void done(PageJson stats) override { events_.emit(names_.done, std::move(stats)); }
    void error(const std::string& message) override { events_.emit(names_.error, errorJson(message)); }

private:
    EventSink& events_;
    ExecutionEventNames names_;
};

// As messages on the channel the page passed with the run.
class ChannelReports final : public RunReports {
public:
    explicit ChannelReports(ChannelSender send) : send_(std::move(send)) {}
    void delta(std::string text) override { send_(deltaMessage(std::move(text))); }
    void thinking(std::string text) override { send_(thinkingMessage(std::move(text))); }
    void done(PageJson stats) override { send_(doneMessage(std::move(stats))); }
    void error(const std::string& message) override { send_(errorMessage(message)); }

private:
    ChannelSender send_;
};

// A run the user or the closing app may stop. stop() waits for a report
// being sent, so that nothing follows once it returns.
class StoppableReports final : public RunReports {
public:
    explicit StoppableReports(std::unique_ptr<RunReports> inner) : inner_(std::move(inner)) {}

    // Any thread.
    void stop() {
        std::lock_guard lock(mutex_);
        source_.request_stop();
    }
    std::stop_token token() const { return source_.get_token(); }
    bool stopped() const { return source_.stop_requested(); }

    void delta(std::string text) override {
        forward([&] { inner_->delta(std::move(text)); });
    }
    void thinking(std::string text) override {
        forward([&] { inner_->thinking(std::move(text)); });
    }
    void done(PageJson stats) override {
        forward([&] { inner_->done(std::move(stats)); });
    }
    void error(const std::string& message) override {
        forward([&] { inner_->error(message); });
    }

private:
    template <class Send>
    void forward(Send send) {
        std::lock_guard lock(mutex_);
        if (!source_.stop_requested()) send();
    }

    std::unique_ptr<RunReports> inner_;
    std::mutex mutex_;
    std::stop_source source_;
};

}  // namespace folioray
