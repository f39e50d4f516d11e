#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/command_registry.hpp"
#include "shell/event_sink.hpp"

namespace folioray::testkit {

// What the page would see, in arrival order: events and the answers of calls.
struct Delivery {
    enum class Kind { event, reply };
    Kind kind;
    std::string name;  // event name, or the label given to the call
    nlohmann::ordered_json payload;
    std::optional<CommandResult> result;
};

class RecordingEventSink : public EventSink {
public:
    void emit(std::string event, nlohmann::ordered_json payload) override {
        std::lock_guard lock(mutex_);
        if (closed_) ++late_;
        log_.push_back({Delivery::Kind::event, std::move(event), std::move(payload), std::nullopt});
        changed_.notify_all();
    }

    // A reply that records the call's answer under `label`.
    Reply replyFor(std::string label) {
        return [this, label = std::move(label)](CommandResult result) {
            std::lock_guard lock(mutex_);
            if (closed_) ++late_;
            log_.push_back({Delivery::Kind::reply, label, nullptr, std::move(result)});
            changed_.notify_all();
        };
    }

    // Anything that arrives after this counts as late.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    int lateDeliveries() const {
        std::lock_guard lock(mutex_);
        return late_;
    }

    std::vector<Delivery> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

    // The answer to the call labelled `label`, waiting for it up to `timeout`.
    std::optional<CommandResult> waitForReply(const std::string& label,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        std::optional<CommandResult> found;
        changed_.wait_for(lock, timeout, [&] {
            for (const auto& d : log_)
                if (d.kind == Delivery::Kind::reply && d.name == label) found = d.result;
            return found.has_value();
        });
        return found;
    }

    // Waits until `count` events named `name` have arrived.
    bool waitForEvents(const std::string& name, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& d : log_) n += d.kind == Delivery::Kind::event && d.name == name;
            return n >= count;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> log_;
    bool closed_ = false;
    int late_ = 0;
};

// Calls a registered command the way the shell does: a thrown exception
// rejects the call with its text.
inline void callCommand(const CommandRegistry& registry, const std::string& name, nlohmann::json args, Reply reply) {
    const CommandHandler* handler = registry.find(name);
    if (!handler) throw std::logic_error("no command " + name);
    try {
        (*handler)(CommandArgs(name, std::move(args)), reply);
    } catch (const std::exception& e) {
        reply(CommandResult::error(e.what()));
    }
}

// For commands that answer at once.
inline CommandResult callNow(const CommandRegistry& registry, const std::string& name, nlohmann::json args) {
    std::optional<CommandResult> answer;
    callCommand(registry, name, std::move(args), [&](CommandResult r) { answer = std::move(r); });
    if (!answer) throw std::logic_error(name + " did not answer");
    return *answer;
}

}  // namespace folioray::testkit
