#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace folioray {

// Sends events to every window. Payload keys reach the page in the order
// they were inserted. emit() may be called from any thread; events
// emitted from one thread are delivered in that order. An event whose name
// breaks the event-name rule is dropped silently, and so is one that no
// window can receive any more.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string event, nlohmann::ordered_json payload) = 0;
};

}  // namespace folioray
