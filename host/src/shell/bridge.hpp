#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel_opener.hpp"
#include "core/command_registry.hpp"
#include "core/event_sink.hpp"
#include "core/resource_table.hpp"
#include "shell/page_connection.hpp"
#include "shell/permissions.hpp"

namespace folioray {

// Messages on their way to the page, collected during one main-loop turn.
class DeliveryBatch {
public:
    explicit DeliveryBatch(PageConnection* page) : page_(page) {}
    void append(PageJson delivery) { pending_.push_back(std::move(delivery)); }
    // Sends what has been collected so far.
    void send();

private:
    PageConnection* page_;
    PageJson pending_ = PageJson::array();
};

// Everything that goes to the page passes through this one ordered queue, so
// an answer never overtakes an event emitted before it from the same thread.
class BridgeQueue : public std::enable_shared_from_this<BridgeQueue> {
public:
    using Item = std::function<void(DeliveryBatch&)>;

    explicit BridgeQueue(PageConnection& page) : page_(&page) {}
    // Any thread. Items run on the main thread, in push order.
    void push(Item item);
    // Main thread: drops pending items and stops all further deliveries.
    void detach();

private:
    void flush();

    std::mutex mutex_;
    std::vector<Item> items_;
    bool scheduled_ = false;
    PageConnection* page_;  // main thread only; null once detached
};

// A callback channel the page passed as an argument ({"__channel__": id}).
// Messages are numbered in sending order; the page reorders by that number.
class Channel {
public:
    Channel(std::uint32_t id, std::weak_ptr<BridgeQueue> queue) : id_(id), queue_(std::move(queue)) {}
    std::uint32_t id() const { return id_; }
    // Any thread.
    void send(PageJson message);

private:
    std::uint32_t id_;
    std::weak_ptr<BridgeQueue> queue_;
    std::shared_ptr<std::atomic<std::uint64_t>> nextIndex_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// Routes the page's command messages and the host's events. Lives on the
// main thread; emit(), channel messages and replies may come from any thread.
class Bridge : public EventSink, public ChannelOpener {
public:
    Bridge(CommandRegistry& registry, PermissionSet permissions, PageConnection& page);
    ~Bridge() override;
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Main thread. `message` is the JSON text {"cmd": name, "args": {...}}.
    // `answer` is called exactly once, on the main thread, possibly later,
    // unless the page has gone by then.
    void handleMessage(std::string_view message, std::function<void(CommandResult)> answer);

    void emit(std::string event, PageJson payload) override;

    ResourceTable& resources() { return resources_; }
    // The channel named by a command argument; rejects the call (ArgumentError)
    // when the value is not a channel.
    Channel channelArg(const CommandArgs& args, std::string_view key);
    ChannelSender openChannel(const CommandArgs& args, std::string_view key) override;

    // Main thread: the page is going away; nothing more is delivered.
    void detach() { queue_->detach(); }

private:
    struct Listener {
        std::string event;
        std::uint32_t handler;
    };
    void registerCoreCommands();
    void deliverEvent(const std::string& event, const PageJson& payload, DeliveryBatch& batch);

    CommandRegistry& registry_;
    PermissionSet permissions_;
    std::shared_ptr<BridgeQueue> queue_;
    ResourceTable resources_;
    std::map<std::uint32_t, Listener> listeners_;  // main thread only
    std::uint32_t nextListenerId_ = 1;
};

}  // namespace folioray
