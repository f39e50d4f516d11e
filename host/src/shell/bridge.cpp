/*
 * Carries JSON commands from the page to the registry and brings answers, events and channel
 * messages back through one queue. A mutex guards the queued items, and the first push after a
 * flush posts one task that runs them on the main loop. Items share a DeliveryBatch, which gathers
 * deliveries into one array, and an answer sends that array before it runs. Posted tasks, channels
 * and replies hold the queue weakly, so they do nothing once it is gone.
 */
#include "shell/bridge.hpp"

#include <chrono>
#include <exception>

#include "core/main_loop.hpp"
#include "shell/event_name.hpp"
#include "shell/startup_trace.hpp"

namespace folioray {

void DeliveryBatch::send() {
    if (pending_.empty() || !page_) return;
    page_->deliver(pending_);
    pending_ = PageJson::array();
}

void BridgeQueue::push(Item item) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        // Of three pushes before the loop turns, the first posts the flush and the other two ride
        // along with it.
        if (!scheduled_) scheduled_ = schedule = true;
    }
    if (schedule) {
        std::weak_ptr<BridgeQueue> weak = weak_from_this();
        postToMainLoop([weak] {
            if (auto self = weak.lock()) self->flush();
        });
    }
}

void BridgeQueue::flush() {
    std::vector<Item> items;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock lets the items run without it, so an item may push again. As
        // scheduled_ is cleared in the same step, that push posts a new flush.
        items.swap(items_);
        scheduled_ = false;
    }
    if (!page_) return;
    DeliveryBatch batch(page_);
    for (auto& item : items) {
        try {
            item(batch);
        } catch (const std::exception&) {
            // A failing delivery must not take the others down with it.
        }
    }
    batch.send();
}

void BridgeQueue::detach() {
    std::lock_guard lock(mutex_);
    // Queued events hold a raw Bridge pointer, so they are dropped here, before the destructor
    // goes on to destroy listeners_.
    items_.clear();
    page_ = nullptr;
}

void Channel::send(PageJson message) {
    auto queue = queue_.lock();
    if (!queue) return;
    // Copies of a Channel share this counter. Two threads may still queue their messages in the
    // other order, which is why the number travels with the message.
    auto index = nextIndex_->fetch_add(1);
    queue->push([id = id_, index, message = std::move(message)](DeliveryBatch& batch) mutable {
        batch.append(PageJson{{"kind", "channel"}, {"id", id}, {"index", index}, {"message", std::move(message)}});
    });
}

Bridge::Bridge(CommandRegistry& registry, PermissionSet permissions, PageConnection& page)
    : registry_(registry), permissions_(std::move(permissions)), queue_(std::make_shared<BridgeQueue>(page)) {
    registerCoreCommands();
}

Bridge::~Bridge() { queue_->detach(); }

void Bridge::handleMessage(std::string_view message, std::function<void(CommandResult)> answer) {
    // With exceptions off, bad text gives a discarded value that is not an object, so it is
    // refused just like [1,2]. get_ptr gives null when cmd is not a string, as in {"cmd":7}.
    PageJson parsed = PageJson::parse(message, nullptr, false);
    const auto* name = parsed.is_object() && parsed.contains("cmd") ? parsed["cmd"].get_ptr<const std::string*>() : nullptr;
    if (!name) {
        answer(Error{"Messaggio non valido dalla pagina: atteso un oggetto JSON con il campo \"cmd\""});
        return;
    }
    if (!permissions_.allows(*name)) {
        answer(Error{"Comando " + *name + " non consentito"});
        return;
    }

    // The reply goes through the queue so that it follows every event the
    // command emitted before answering; only the first answer counts.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto sharedAnswer = std::make_shared<std::function<void(CommandResult)>>(std::move(answer));
    std::weak_ptr<BridgeQueue> weakQueue = queue_;
    Reply reply = [answered, sharedAnswer, weakQueue](CommandResult result) {
        if (answered->exchange(true)) return;
        auto queue = weakQueue.lock();
        if (!queue) return;
        queue->push([sharedAnswer, result = std::move(result)](DeliveryBatch& batch) mutable {
            // Events gathered earlier in this flush go out now; otherwise they would wait for the
            // end of the flush and arrive after the answer.
            batch.send();
            (*sharedAnswer)(std::move(result));
        });
    };
    auto args = parsed.find("args");  // moved, not copied: it may hold a whole note
    if (!startupTraced()) {
        registry_.dispatch(*name, args != parsed.end() ? std::move(*args) : PageJson::object(), reply);
        return;
    }
    // How long each command holds the main thread, for the start-up trace.
    const auto start = std::chrono::steady_clock::now();
    registry_.dispatch(*name, args != parsed.end() ? std::move(*args) : PageJson::object(), reply);
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    // Only args was moved out of parsed, so name, which points into it, is still valid. The time
    // excludes work a command leaves to another thread.
    traceStartup("command", *name + " in " + std::to_string(took.count()) + " ms");
}

void Bridge::emit(std::string event, PageJson payload) {
    if (!isValidEventName(event)) return;
    // The listeners are looked up when the item runs, not here, because listeners_ belongs to the
    // main thread. One added before the flush still gets this event.
    queue_->push([this, event = std::move(event), payload = std::move(payload)](DeliveryBatch& batch) {
        deliverEvent(event, payload, batch);
    });
}

void Bridge::deliverEvent(const std::string& event, const PageJson& payload, DeliveryBatch& batch) {
    for (const auto& [id, listener] : listeners_) {
        if (listener.event != event) continue;
        batch.append(PageJson{{"kind", "callback"},
                                 {"id", listener.handler},
                                 {"payload", PageJson{{"event", event}, {"id", id}, {"payload", payload}}}});
    }
}

Channel Bridge::channelArg(const CommandArgs& args, std::string_view key) {
    static const PageJson::json_pointer kId("/__channel__");
    const auto value = args.optional<PageJson>(key).value_or(nullptr);
    // A missing argument becomes null and fails here like any other value without the key. fail
    // must not return, as the next line reads the id.
    if (!value.contains(kId) || !JsonScalar<std::uint32_t>::fits(value.at(kId))) args.fail(key, "atteso un canale");
    return Channel(value.at(kId).get<std::uint32_t>(), queue_);
}

ChannelSender Bridge::openChannel(const CommandArgs& args, std::string_view key) {
    return [channel = channelArg(args, key)](PageJson message) mutable { channel.send(std::move(message)); };
}

void Bridge::registerCoreCommands() {
    auto eventName = [](const CommandArgs& args) {
        auto event = args.get<std::string>("event");
        if (!isValidEventName(event))
            args.fail("event", "il nome dell'evento può contenere solo lettere, cifre, '-', '/', ':' e '_'");
        return event;
    };
    registry_.add("event_listen", [this, eventName](const CommandArgs& args, Reply reply) {
        auto event = eventName(args);
        auto handler = args.get<std::uint32_t>("handler");
        std::uint32_t id = nextListenerId_++;
        listeners_[id] = Listener{std::move(event), handler};
        reply(id);
    });
    registry_.add("event_unlisten", [this](const CommandArgs& args, Reply reply) {
        auto event = args.get<std::string>("event");
        auto it = listeners_.find(args.get<std::uint32_t>("eventId"));
        // An unknown id, or one that belongs to another event, removes nothing and is still
        // answered with null, so unlistening twice does no harm.
        if (it != listeners_.end() && it->second.event == event) listeners_.erase(it);
        reply(nullptr);
    });
    // Serves both emit commands: a target argument is not read, so event_emit_to reaches every
    // listener of the event as well.
    auto emitCommand = [this, eventName](const CommandArgs& args, Reply reply) {
        emit(eventName(args), args.value("payload", PageJson()));
        reply(nullptr);
    };
    registry_.add("event_emit", emitCommand);
    registry_.add("event_emit_to", emitCommand);
    registry_.add("resource_close", [this](const CommandArgs& args, Reply reply) {
        resources_.close(args.get<std::uint32_t>("rid"));
        reply(nullptr);
    });
}

}  // namespace folioray
