#pragma once

#include <string>

#include "core/page_json.hpp"

namespace folioray {

// Sends events to every window. emit() may be called from any thread; events
// emitted from one thread are delivered in that order. An event whose name
// breaks the event-name rule is dropped silently, and so is one that no
// window can receive any more.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string event, PageJson payload) = 0;
};

}  // namespace folioray
