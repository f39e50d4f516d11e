#include "plugins/vault/vault_search.hpp"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/unique_fd.hpp"
#include "plugins/vault/link_lines.hpp"
#include "plugins/vault/text_sniff.hpp"
#include "plugins/vault/vault_walk.hpp"

namespace folioray {

namespace fs = std::filesystem;

namespace {

// Notes larger than this are not searched: they are not notes a person wrote.
constexpr off_t kMaxSearchedFile = 32 * 1024 * 1024;
// A search reports at most this many lines in all; the page says so.
constexpr std::size_t kMaxReportedLines = 5000;
// A large note is read in pieces of this size, so a stopped search ends soon.
constexpr std::size_t kReadChunk = 1024 * 1024;

// A regular file's bytes; nullopt for anything else, a file whose first
// block is not text, a failed read or a stop.
std::optional<std::string> readNoteFile(const fs::path& path, const std::function<bool()>& stopped) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSearchedFile) return std::nullopt;
    // One byte more than its size: a read that comes back short of it has
    // met the end, with no read more to learn so. A file that grew since is
    // read to its new end.
    const auto size = static_cast<std::size_t>(st.st_size);
    std::string out;
    out.resize(size + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() + 4096);
        if (got > 0 && got % kReadChunk == 0 && stopped()) return std::nullopt;
        const std::size_t room = std::min(out.size() - got, kReadChunk - got % kReadChunk);
        const ssize_t n = ::read(fd, out.data() + got, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (got == 0 && !looksLikeText({out.data(), static_cast<std::size_t>(n)}, static_cast<std::size_t>(n) < room && static_cast<std::size_t>(n) >= size))
            return std::nullopt;
        got += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < room && got >= size) break;
    }
    out.resize(got);
    return out;
}

PageJson linesJson(const NoteMatches& matches) {
    PageJson lines = PageJson::array();
    for (const auto& l : matches.lines) {
        PageJson ranges = PageJson::array();
        for (const auto& [a, b] : l.ranges) ranges.push_back(PageJson::array({a, b}));
        lines.push_back(PageJson{{"line", l.line}, {"column", l.column}, {"length", l.length}, {"text", l.text}, {"ranges", ranges}});
    }
    return lines;
}

// What a search and a link scan share: the page's path of the folder being
// walked, and each note's text as the page would see it (its unsaved text
// when it is open there). Ends with an error or with what `finished` sends.
class NoteTextVisitor : public VaultVisitor {
public:
    void finish(const Result<void>& walked) {
        if (stopped_()) return;
        if (!walked) return emit(PageJson{{"kind", "error"}, {"message", walked.error()}});
        finished();
    }

protected:
    NoteTextVisitor(const FsScope& scope, EventSink& events, std::string event, const std::string& root,
                    const std::map<std::string, std::string>& openNotes, const std::function<bool()>& stopped)
        : scope_(scope), events_(events), event_(std::move(event)), openNotes_(openNotes), stopped_(stopped),
          pagePath_{root} {}

    // A note's text, under the path the page knows it by; false ends the walk.
    virtual bool noteText(const std::string& pagePath, const std::string& text) = 0;
    // The walk went through: the last events.
    virtual void finished() = 0;

    void emit(PageJson payload) { events_.emit(event_, std::move(payload)); }

private:
    bool stopped() final { return stopped_(); }
    void enterFolder(const std::string& name) final { pagePath_.push_back(joinPagePath(pagePath_.back(), name)); }
    void leaveFolder() final { pagePath_.pop_back(); }

    bool note(const fs::path& disk, const std::string& name, bool isSymlink) final {
        if (stopped_()) return false;
        const std::string pagePath = joinPagePath(pagePath_.back(), name);
        std::optional<std::string> text;
        if (auto open = openNotes_.find(pagePath); open != openNotes_.end()) {
            text = open->second;
        } else {
            // A link is read only when its target is inside the scope too.
            if (isSymlink && !scope_.resolve(disk.string())) return true;
            text = readNoteFile(disk, stopped_);
        }
        if (!text) return !stopped_();
        return noteText(pagePath, *text);
    }

    const FsScope& scope_;
    EventSink& events_;
    const std::string event_;
    const std::map<std::string, std::string>& openNotes_;
    const std::function<bool()>& stopped_;
    std::vector<std::string> pagePath_;  // of each folder being walked
};

// Matches each note the walk meets, and reports it at once.
class SearchVisitor final : public NoteTextVisitor {
public:
    SearchVisitor(const FsScope& scope, EventSink& events, const SearchJob& job, const std::function<bool()>& stopped)
        : NoteTextVisitor(scope, events, "vault_search:" + job.id, job.root, job.openNotes, stopped), job_(job) {}

private:
    bool noteText(const std::string& pagePath, const std::string& text) override {
        ++searched_;
        NoteMatches found = job_.matcher->search(text);
        skipped_ += found.skippedLines;
        if (found.lines.empty()) return true;
        if (lines_ + found.lines.size() > kMaxReportedLines) {
            found.lines.resize(kMaxReportedLines - lines_);
            found.truncated = true;
        }
        ++notes_;
        lines_ += found.lines.size();
        truncated_ = truncated_ || found.truncated;
        emit(PageJson{{"kind", "note"}, {"path", pagePath}, {"lines", linesJson(found)}, {"truncated", found.truncated}});
        return lines_ < kMaxReportedLines;
    }

    void finished() override {
        emit(PageJson{{"kind", "done"}, {"notes", notes_}, {"lines", lines_}, {"searched", searched_},
                      {"truncated", truncated_}, {"skippedLines", skipped_}});
    }

    const SearchJob& job_;
    std::size_t notes_ = 0, lines_ = 0, skipped_ = 0, searched_ = 0;
    bool truncated_ = false;
};

// Sends each note's link lines, in batches: one message per note would cost
// a vault of thousands of notes as many page calls.
class LinkScanVisitor final : public NoteTextVisitor {
public:
    LinkScanVisitor(const FsScope& scope, EventSink& events, const LinkScanJob& job, const std::function<bool()>& stopped)
        : NoteTextVisitor(scope, events, "vault_links:" + job.id, job.root, job.openNotes, stopped) {}

private:
    static constexpr std::size_t kBatchNotes = 500;
    static constexpr std::size_t kBatchBytes = 256 * 1024;

    bool noteText(const std::string& pagePath, const std::string& text) override {
        ++read_;
        const auto lines = linkLines(text);
        if (lines.empty()) return true;
        PageJson list = PageJson::array();
        for (const auto& l : lines) {
            bytes_ += l.text.size();
            list.push_back(PageJson{{"line", l.line}, {"text", l.text}});
        }
        batch_.push_back(PageJson{{"path", pagePath}, {"lines", std::move(list)}});
        if (batch_.size() >= kBatchNotes || bytes_ >= kBatchBytes) flush();
        return true;
    }

    void finished() override {
        flush();
        emit(PageJson{{"kind", "done"}, {"notes", read_}});
    }

    void flush() {
        if (batch_.empty()) return;
        emit(PageJson{{"kind", "notes"}, {"notes", std::move(batch_)}});
        batch_ = PageJson::array();
        bytes_ = 0;
    }

    PageJson batch_ = PageJson::array();
    std::size_t bytes_ = 0, read_ = 0;
};

}  // namespace

void runLinkScan(const FsScope& scope, EventSink& events, const LinkScanJob& job, const fs::path& root,
                 const std::function<bool()>& stopped) {
    LinkScanVisitor visitor(scope, events, job, stopped);
    visitor.finish(visitVault(root, visitor));
}

void runSearch(const FsScope& scope, EventSink& events, const SearchJob& job, const fs::path& root,
               const std::function<bool()>& stopped) {
    SearchVisitor visitor(scope, events, job, stopped);
    visitor.finish(visitVault(root, visitor));
}

}  // namespace folioray
