/*
 * Walks a text line by line with one piece of state, the run that opened the current fence. While
 * that is set, a line is only tested for closing it; otherwise a line either opens a fence or is
 * checked for link marks. Every line is counted, fenced or not, so the numbers match the source.
 */
#include "plugins/vault/link_lines.hpp"

namespace folioray {

namespace {

// The run of backticks or tildes that opens a fence (up to three spaces in), or empty.
std::string_view fenceRun(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && at < 3 && line[at] == ' ') ++at;
    if (at >= line.size() || (line[at] != '`' && line[at] != '~')) return {};
    std::size_t end = at;
    while (end < line.size() && line[end] == line[at]) ++end;
    return end - at >= 3 ? line.substr(at, end - at) : std::string_view{};
}

bool onlySpaceAfter(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
    return true;
}

std::string cutAtCharacter(std::string_view line) {
    if (line.size() <= kMaxLinkLineBytes) return std::string(line);
    // Byte 4000 is the first one left out. If it is the second byte of a two-byte character, the
    // cut moves back to 3999 and the whole character goes.
    std::size_t end = kMaxLinkLineBytes;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    return std::string(line.substr(0, end));
}

}  // namespace

std::vector<LinkLine> linkLines(std::string_view text) {
    std::vector<LinkLine> out;
    std::string fence;  // the open fence's run, empty outside one
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++number;
        const std::string_view run = fenceRun(line);
        if (!fence.empty()) {
            const std::size_t runAt = run.empty() ? 0 : line.find(run);
            // A closing run needs the same mark, at least the opening length and only blanks after
            // it: "~~~~" is not closed by "~~~", nor "```" by "```js".
            if (!run.empty() && run[0] == fence[0] && run.size() >= fence.size() && onlySpaceAfter(line, runAt + run.size()))
                fence.clear();
        } else if (!run.empty()) {
            fence = std::string(run);
        } else if (line.find("[[") != std::string_view::npos || line.find("](") != std::string_view::npos) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            out.push_back({number, cutAtCharacter(line)});
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return out;
}

}  // namespace folioray
