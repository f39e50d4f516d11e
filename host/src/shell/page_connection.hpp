#pragma once

#include <nlohmann/json.hpp>

namespace folioray {

// The page's end of the bridge, as the host sees it.
class PageConnection {
public:
    virtual ~PageConnection() = default;
    // Main thread. Hands the page a batch of callback and channel messages,
    // in order.
    virtual void deliver(const nlohmann::ordered_json& batch) = 0;
};

}  // namespace folioray
