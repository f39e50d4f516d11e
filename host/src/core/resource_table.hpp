#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace folioray {

// Anything the page may hold by a numeric `rid`.
class Resource {
public:
    virtual ~Resource() = default;
};

// Host-side objects the page refers to by `rid` (an update being downloaded,
// a line reader). Closing drops the host's reference.
class ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<Resource> resource);
    // The resource, or null when the rid is unknown or holds another type.
    template <class T>
    std::shared_ptr<T> get(std::uint32_t rid) const {
        return std::dynamic_pointer_cast<T>(find(rid));
    }
    bool close(std::uint32_t rid);
    std::size_t size() const;

private:
    std::shared_ptr<Resource> find(std::uint32_t rid) const;

    mutable std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, std::shared_ptr<Resource>> resources_;
};

}  // namespace folioray
