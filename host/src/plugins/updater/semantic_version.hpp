#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folioray {

// A version in Semantic Versioning 2.0 form: MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and optional build metadata after "+". Build
// metadata takes no part in ordering or equality.
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> preRelease;  // dot-separated identifiers
    std::string build;

    // Null unless `text` is a valid version. A leading "v" is accepted, as
    // release tags often carry one.
    static std::optional<SemanticVersion> parse(std::string_view text);

    // Without the build metadata.
    std::string toString() const;

    friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
    friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
        return (a <=> b) == std::strong_ordering::equal;
    }
};

}  // namespace folioray
