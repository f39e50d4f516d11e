/*
 * Maps numeric ids to shared objects, with one mutex guarding both map and counter.
 */
#include "core/resource_table.hpp"

namespace folioray {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    std::uint32_t rid = next_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
}

std::shared_ptr<Resource> ResourceTable::find(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(rid);
    // The shared_ptr is copied under the lock, so a later close() leaves the caller's object
    // alive.
    return it == resources_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    return resources_.erase(rid) > 0;
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(mutex_);
    return resources_.size();
}

}  // namespace folioray
