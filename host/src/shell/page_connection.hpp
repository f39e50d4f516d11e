#pragma once

#include "core/page_json.hpp"

namespace folioray {

// The page's end of the bridge, as the host sees it.
class PageConnection {
public:
    virtual ~PageConnection() = default;
    // Main thread. Hands the page a batch of callback and channel messages,
    // in order.
    virtual void deliver(const PageJson& batch) = 0;
};

}  // namespace folioray
