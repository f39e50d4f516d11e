#include "plugins/history/retention.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

namespace folioray {

namespace {

constexpr std::int64_t kHour = 3600LL * 1000;
constexpr std::int64_t kDay = 24 * kHour;

}  // namespace

std::vector<bool> retainVersions(const std::vector<RetainedVersion>& versions, const RetentionRules& rules) {
    std::vector<bool> keep(versions.size(), false);
    // Newest first, so the first version met in a bucket is the one it keeps.
    std::vector<std::size_t> order(versions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return versions[a].at > versions[b].at; });

    std::set<std::tuple<std::string, int, std::int64_t>> buckets;  // note, tier, bucket
    for (std::size_t i : order) {
        const auto& v = versions[i];
        const std::int64_t age = rules.now - v.at;
        if (age < kDay) {
            keep[i] = true;
        } else if (age < 7 * kDay) {
            keep[i] = buckets.emplace(v.note, 1, v.at / kHour).second;
        } else if (age < 30 * kDay) {
            keep[i] = buckets.emplace(v.note, 2, v.at / kDay).second;
        }
    }

    // The size cap counts each object once, however many versions share it.
    std::map<std::string, std::pair<std::uint64_t, int>> objects;  // hash -> size, versions kept
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (!keep[i]) continue;
        auto [it, added] = objects.try_emplace(versions[i].hash, versions[i].stored, 0);
        if (added) total += versions[i].stored;
        ++it->second.second;
    }
    for (auto it = order.rbegin(); it != order.rend() && total > rules.maxBytes; ++it) {
        if (!keep[*it]) continue;
        keep[*it] = false;
        auto& object = objects[versions[*it].hash];
        if (--object.second == 0) total -= object.first;
    }
    return keep;
}

}  // namespace folioray
