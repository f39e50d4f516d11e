#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/channel_opener.hpp"
#include "core/command_registry.hpp"
#include "core/event_sink.hpp"

namespace folioray::testkit {

// What the page would see, in arrival order: events, channel messages and the
// answers of calls.
struct Delivery {
    enum class Kind { event, channel, reply };
    Kind kind;
    std::string name;  // event name, "channel:<id>", or the label given to the call
    PageJson payload;
    std::optional<CommandResult> result;
};

class RecordingEventSink : public EventSink, public ChannelOpener {
public:
    void emit(std::string event, PageJson payload) override {
        record(Delivery::Kind::event, std::move(event), std::move(payload));
    }

    // Channels as the page passes them ({"__channel__": id}); their messages
    // are logged as "channel:<id>".
    ChannelSender openChannel(const CommandArgs& args, std::string_view key) override {
        static const PageJson::json_pointer kId("/__channel__");
        const auto value = args.optional<PageJson>(key).value_or(nullptr);
        if (!value.contains(kId) || !value.at(kId).is_number_unsigned()) args.fail(key, "atteso un canale");
        return [this, name = "channel:" + value.at(kId).dump()](PageJson message) {
            record(Delivery::Kind::channel, name, std::move(message));
        };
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

    // Waits until `count` events (or channel messages) named `name` have arrived.
    bool waitForEvents(const std::string& name, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& d : log_) n += d.kind != Delivery::Kind::reply && d.name == name;
            return n >= count;
        });
    }

private:
    void record(Delivery::Kind kind, std::string name, PageJson payload) {
        std::lock_guard lock(mutex_);
        if (closed_) ++late_;
        log_.push_back({kind, std::move(name), std::move(payload), std::nullopt});
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> log_;
    bool closed_ = false;
    int late_ = 0;
};

// Calls a registered command the way the bridge does.
inline void callCommand(const CommandRegistry& registry, const std::string& name, PageJson args, Reply reply) {
    registry.dispatch(name, std::move(args), reply);
}

// Calls a command and waits for its answer, which may come from a worker.
inline CommandResult callAndWait(const CommandRegistry& registry, const std::string& name, PageJson args,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    struct Slot {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<CommandResult> result;
    };
    auto slot = std::make_shared<Slot>();
    registry.dispatch(name, std::move(args), [slot](CommandResult r) {
        std::lock_guard lock(slot->mutex);
        if (!slot->result) slot->result = std::move(r);
        slot->answered.notify_all();
    });
    std::unique_lock lock(slot->mutex);
    if (!slot->answered.wait_for(lock, timeout, [&] { return slot->result.has_value(); }))
        throw std::runtime_error(name + " did not answer");
    return *slot->result;
}

}  // namespace folioray::testkit
