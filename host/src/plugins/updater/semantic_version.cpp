/*
 * Parses, prints and orders versions. Parsing cuts the text from the back, first the build
 * metadata, then the pre-release, and then reads the three numbers that remain. Ordering relies on
 * what parsing has checked: numeric pre-release identifiers carry no leading zeros, so their
 * length can stand in for their size.
 */
#include "plugins/updater/semantic_version.hpp"

#include <algorithm>

namespace folioray {

namespace {

bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifierChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric field: digits, no leading zero, fits 64 bits.
std::optional<std::uint64_t> numericField(std::string_view s) {
    if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With value 1844674407370955161, digit 5 passes
        // and gives the 64-bit maximum, while digit 6 lowers the limit to 1844674407370955160 and
        // is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Splits at dots and fails on an empty part, so "", "a..b" and "a." are all refused. The flag also
// refuses numbers such as "01"; it is set for pre-releases but not for build metadata, where "001"
// is allowed.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool numericMustBeCanonical) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || !std::all_of(part.begin(), part.end(), isIdentifierChar)) return std::nullopt;
        if (numericMustBeCanonical && isDigits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
        out.emplace_back(part);
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

// Numeric identifiers compare as numbers and below alphanumeric ones.
std::strong_ordering compareIdentifier(const std::string& a, const std::string& b) {
    const bool aNum = isDigits(a), bNum = isDigits(b);
    if (aNum && bNum) {
        // Comparing lengths first puts "9" below "10", and equal lengths then sort correctly as
        // text. Nothing is converted to an integer, so identifiers longer than 64 bits allow still
        // compare correctly.
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
        return a.compare(b) <=> 0;
    }
    if (aNum != bNum) return aNum ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
    SemanticVersion v;
    // The build part must go first because it may contain hyphens: in "1.0.0+a-b" the dash does
    // not start a pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        if (!identifiers(build, false)) return std::nullopt;
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates, so "1.0.0-x-y" has the single identifier "x-y".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = identifiers(text.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.preRelease = std::move(*pre);
        text = text.substr(0, dash);
    }
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
        auto value = numericField(text.substr(0, dot));
        if (!value) return std::nullopt;
        *fields[i] = *value;
        text = i < 2 ? text.substr(dot + 1) : std::string_view();
    }
    return v;
}

std::string SemanticVersion::toString() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < preRelease.size(); ++i) out += (i == 0 ? "-" : ".") + preRelease[i];
    return out;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A pre-release comes before its release.
    if (a.preRelease.empty() || b.preRelease.empty())
        return a.preRelease.empty() <=> b.preRelease.empty();
    // Both versions have a pre-release from here on, and the first differing identifier decides.
    const std::size_t n = std::min(a.preRelease.size(), b.preRelease.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = compareIdentifier(a.preRelease[i], b.preRelease[i]); c != 0) return c;
    // With all shared identifiers equal, the shorter list is older: "alpha" comes before
    // "alpha.1".
    return a.preRelease.size() <=> b.preRelease.size();
}

}  // namespace folioray
