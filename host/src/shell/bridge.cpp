#include "shell/bridge.hpp"

#include <exception>

#include "shell/event_name.hpp"
#include "shell/main_loop.hpp"

namespace folioray {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

void DeliveryBatch::send() {
    if (pending_.empty() || !page_) return;
    page_->deliver(pending_);
    pending_ = OrderedJson::array();
}

void BridgeQueue::push(Item item) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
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
    items_.clear();
    page_ = nullptr;
}

void Channel::send(OrderedJson message) {
    auto queue = queue_.lock();
    if (!queue) return;
    auto index = nextIndex_->fetch_add(1);
    queue->push([id = id_, index, message = std::move(message)](DeliveryBatch& batch) mutable {
        batch.append(OrderedJson{{"kind", "channel"}, {"id", id}, {"index", index}, {"message", std::move(message)}});
    });
}

Bridge::Bridge(CommandRegistry& registry, PermissionSet permissions, PageConnection& page)
    : registry_(registry), permissions_(std::move(permissions)), queue_(std::make_shared<BridgeQueue>(page)) {
    registerCoreCommands();
}

Bridge::~Bridge() { queue_->detach(); }

void Bridge::handleMessage(std::string_view message, std::function<void(CommandResult)> answer) {
    Json parsed = Json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        answer(CommandResult::error("Messaggio non valido dalla pagina: atteso un oggetto JSON con il campo \"cmd\""));
        return;
    }
    std::string name = parsed["cmd"].get<std::string>();
    if (!permissions_.allows(name)) {
        answer(CommandResult::error("Comando " + name + " non consentito"));
        return;
    }
    const CommandHandler* handler = registry_.find(name);
    if (!handler) {
        answer(CommandResult::error("Comando sconosciuto: " + name));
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
            batch.send();
            (*sharedAnswer)(std::move(result));
        });
    };

    try {
        CommandArgs args(name, parsed.contains("args") ? parsed["args"] : Json::object());
        (*handler)(args, reply);
    } catch (const std::exception& e) {
        reply(CommandResult::error(e.what()));
    } catch (...) {
        reply(CommandResult::error("Errore interno nel comando " + name));
    }
}

void Bridge::emit(std::string event, OrderedJson payload) {
    if (!isValidEventName(event)) return;
    queue_->push([this, event = std::move(event), payload = std::move(payload)](DeliveryBatch& batch) {
        deliverEvent(event, payload, batch);
    });
}

void Bridge::deliverEvent(const std::string& event, const OrderedJson& payload, DeliveryBatch& batch) {
    for (const auto& [id, listener] : listeners_) {
        if (listener.event != event) continue;
        batch.append(OrderedJson{{"kind", "callback"},
                                 {"id", listener.handler},
                                 {"payload", OrderedJson{{"event", event}, {"id", id}, {"payload", payload}}}});
    }
}

Channel Bridge::channelArg(const CommandArgs& args, std::string_view key) {
    Json value = args.value(key);
    if (!value.is_object() || !value.contains("__channel__") || !value["__channel__"].is_number_unsigned())
        args.fail(key, "atteso un canale");
    return Channel(value["__channel__"].get<std::uint32_t>(), queue_);
}

void Bridge::registerCoreCommands() {
    registry_.add("event_listen", [this](const CommandArgs& args, Reply reply) {
        std::string event = args.string("event");
        auto handler = args.unsignedInteger("handler");
        if (!isValidEventName(event))
            args.fail("event", "il nome dell'evento può contenere solo lettere, cifre, '-', '/', ':' e '_'");
        std::uint32_t id = nextListenerId_++;
        listeners_[id] = Listener{std::move(event), static_cast<std::uint32_t>(handler)};
        reply(CommandResult::ok(id));
    });
    registry_.add("event_unlisten", [this](const CommandArgs& args, Reply reply) {
        std::string event = args.string("event");
        auto id = args.unsignedInteger("eventId");
        auto it = listeners_.find(static_cast<std::uint32_t>(id));
        if (it != listeners_.end() && it->second.event == event) listeners_.erase(it);
        reply(CommandResult::ok());
    });
    auto emitCommand = [this](const CommandArgs& args, Reply reply) {
        std::string event = args.string("event");
        if (!isValidEventName(event))
            args.fail("event", "il nome dell'evento può contenere solo lettere, cifre, '-', '/', ':' e '_'");
        emit(std::move(event), args.value("payload"));
        reply(CommandResult::ok());
    };
    registry_.add("event_emit", emitCommand);
    registry_.add("event_emit_to", emitCommand);
    registry_.add("resource_close", [this](const CommandArgs& args, Reply reply) {
        resources_.close(static_cast<std::uint32_t>(args.unsignedInteger("rid")));
        reply(CommandResult::ok());
    });
}

}  // namespace folioray
