#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace folioray {

// One stored version as retention sees it.
struct RetainedVersion {
    std::string note;    // the note's id
    std::int64_t at;     // when it was taken, milliseconds since the epoch
    std::string hash;    // its text's object; versions may share one
    std::uint64_t stored;  // the object's size on disk
};

struct RetentionRules {
    std::int64_t now = 0;
    std::uint64_t maxBytes = 100ull * 1024 * 1024;
};

// Which versions to keep: every version of the last day; of the week
// before, the newest of each hour; of the 30 days before, the newest of
// each day; nothing older. Then, while the objects still referenced take
// more than `maxBytes`, the oldest versions go first. One flag per input
// version, in the input's order.
std::vector<bool> retainVersions(const std::vector<RetainedVersion>& versions, const RetentionRules& rules);

}  // namespace folioray
