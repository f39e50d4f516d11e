/*
 * Keeps each note's versions as one JSON index per note in `notes`, and the texts as brotli
 * objects named by their SHA-256 in `objects`. Recording writes the object first and then the
 * index that names it, while pruning rewrites indexes first and removes objects afterwards, so a
 * stop in between leaves at most an object nobody names. The methods that change something call
 * load() themselves and touch `notes_` only once the disk write has succeeded. The const lookups
 * read `notes_` as it is and find nothing before a load.
 */
#include "plugins/history/history_store.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "core/atomic_write.hpp"
#include "core/file_digest.hpp"
#include "core/system_error_text.hpp"
#include "core/unique_fd.hpp"
#include "plugins/history/retention.hpp"

namespace folioray {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Shared by writeObject(), which creates such files directly in `objects`, and prune(), which
// recognises abandoned ones by it.
constexpr std::string_view kTempPrefix = ".tmp-";

std::string newNoteId() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string id;
    // Eight words at four digits each give the 32 hex digits noteFromJson() insists on; only the
    // low 16 bits of each word are used.
    for (int i = 0; i < 8; ++i) {
        const unsigned word = random();
        for (int shift = 0; shift < 16; shift += 4) id += kDigits[(word >> shift) & 0xf];
    }
    return id;
}

bool isHex(std::string_view s, std::size_t size) {
    return s.size() == size && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// `path` is `folder` or lies below it, in the page's own spelling.
bool atOrBelow(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (path == folder) return true;
    // The character after the folder must be a slash: "/v/dir" covers "/v/dir/a.md" but not
    // "/v/dir2/a.md". The root "/" keeps its slash, hence the other half of the test.
    return path.size() > folder.size() && path.starts_with(folder) && (folder.back() == '/' || path[folder.size()] == '/');
}

Json versionJson(const HistoryVersion& v) {
    return Json{{"n", v.n}, {"at", v.at}, {"hash", v.hash}, {"chars", v.chars},
                {"bytes", v.bytes}, {"stored", v.stored}, {"reason", v.reason}};
}

// These keys are the on-disk format and must match those noteFromJson() reads; there a missing one
// rejects the whole note.
Json noteJson(const HistoryNote& note) {
    Json versions = Json::array();
    for (const auto& v : note.versions) versions.push_back(versionJson(v));
    return Json{{"id", note.id}, {"path", note.path},
                {"deletedAt", note.deletedAt ? Json(*note.deletedAt) : Json(nullptr)},
                {"next", note.next}, {"versions", std::move(versions)}};
}

// All or nothing: a missing field, a wrong type or a malformed hash or id yields nullopt, and
// load() then leaves that index out.
std::optional<HistoryNote> noteFromJson(const Json& j) {
    try {
        HistoryNote note;
        note.id = j.at("id").get<std::string>();
        note.path = j.at("path").get<std::string>();
        if (!j.at("deletedAt").is_null()) note.deletedAt = j.at("deletedAt").get<std::int64_t>();
        note.next = j.at("next").get<std::int64_t>();
        for (const auto& v : j.at("versions")) {
            HistoryVersion version{v.at("n").get<std::int64_t>(), v.at("at").get<std::int64_t>(),
                                   v.at("hash").get<std::string>(), v.at("chars").get<std::int64_t>(),
                                   v.at("bytes").get<std::int64_t>(), v.at("stored").get<std::uint64_t>(),
                                   v.at("reason").get<std::string>()};
            // The hash becomes a file name in objectPath(), which also takes its first two
            // characters as a folder, so its form is checked before it is used.
            if (!isHex(version.hash, 64)) return std::nullopt;
            note.versions.push_back(std::move(version));
        }
        if (!isHex(note.id, 32)) return std::nullopt;
        return note;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// Syncing a file does not make its name durable; the folder has to be synced as well after a
// rename or removal. Failure is ignored, so this is best effort.
void syncFolder(const fs::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

Result<void> writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may take fewer bytes than offered, so the loop drops what went through and offers
        // the rest; an interrupted call is simply repeated.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{lastSystemErrorText()};
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::string> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{lastSystemErrorText()};
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Error{lastSystemErrorText()};
    return data;
}

}  // namespace

std::string compressText(std::string_view text, int quality) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
    std::size_t size = out.size();
    // The buffer has the encoder's worst-case size and is cut to the real one afterwards. Failure
    // throws instead of returning an Error, and writeObject() calls this before it has created a
    // temporary file.
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli non ha compresso il testo");
    out.resize(size);
    return out;
}

Result<std::string> decompressText(std::string_view data) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return Error{"memoria insufficiente"};
    std::string out;
    std::size_t availableIn = data.size();
    const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(data.data());
    uint8_t buffer[1 << 16];
    for (;;) {
        // Only the output window is reset on each round; the input pointer and count carry over.
        // The decompressed size is not known beforehand, so the text grows by up to 64 KiB at a
        // time.
        std::size_t availableOut = sizeof buffer;
        uint8_t* nextOut = buffer;
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - availableOut);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (availableIn != 0) return Error{"dati in più dopo la fine"};
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        // All the input was handed over at the start, so a decoder that asks for more has met a
        // cut-off object.
        return Error{result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT ? "dati troncati" : "dati non validi"};
    }
}

std::int64_t countCodePoints(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuations (10xxxxxx): "già" is four bytes, the last
    // of them a continuation, and gives 3.
    return static_cast<std::int64_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

HistoryStore::HistoryStore(fs::path root, Options options) : root_(std::move(root)), options_(std::move(options)) {}

// The first two hex digits name a subfolder, so a hash starting "ab12" lies in objects/ab under
// its full name.
fs::path HistoryStore::objectPath(const std::string& hash) const { return root_ / "objects" / hash.substr(0, 2) / hash; }

fs::path HistoryStore::indexPath(const std::string& id) const { return root_ / "notes" / (id + ".json"); }

Result<void> HistoryStore::load() {
    // Repeated calls cost nothing. The flag is set only at the end, so a load that failed is tried
    // again by the next call.
    if (loaded_) return {};
    std::error_code ec;
    fs::create_directories(root_ / "notes", ec);
    if (ec) return Error{"Impossibile creare la cronologia in " + root_.string() + ": " + systemErrorText(ec)};
    fs::create_directories(root_ / "objects", ec);
    if (ec) return Error{"Impossibile creare la cronologia in " + root_.string() + ": " + systemErrorText(ec)};
    for (const auto& entry : fs::directory_iterator(root_ / "notes", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || entry.path().extension() != ".json") continue;
        auto data = readWhole(entry.path());
        if (!data) continue;
        const Json json = Json::parse(data.value(), nullptr, /*allow_exceptions=*/false);
        auto note = json.is_discarded() ? std::nullopt : noteFromJson(json);
        // The file name has to agree with the id inside, because writeIndex() derives the name
        // from the id; a copy under another name would otherwise claim the same note.
        if (!note || entry.path().stem() != note->id) continue;
        notes_.emplace(note->id, std::move(*note));
    }
    if (ec) return Error{"Impossibile leggere la cronologia in " + root_.string() + ": " + systemErrorText(ec)};
    loaded_ = true;
    return {};
}

// The pointer leads into `notes_`, so it must not be kept across a prune(), which may erase the
// note.
const HistoryNote* HistoryStore::liveNote(const std::string& path) const {
    const HistoryNote* found = nullptr;
    for (const auto& [id, note] : notes_) {
        if (note.deletedAt || note.path != path) continue;
        // Two live histories on one path (the file replaced behind our
        // back): the one written to last is the note's.
        if (!found || (!note.versions.empty() && (found->versions.empty() || note.versions.back().at > found->versions.back().at)))
            found = &note;
    }
    return found;
}

const HistoryNote* HistoryStore::note(const std::string& id) const {
    auto it = notes_.find(id);
    return it == notes_.end() ? nullptr : &it->second;
}

std::vector<const HistoryNote*> HistoryStore::deletedUnder(const std::string& folder) const {
    std::vector<const HistoryNote*> out;
    for (const auto& [id, note] : notes_)
        if (note.deletedAt && !note.versions.empty() && atOrBelow(note.path, folder)) out.push_back(&note);
    // Dereferencing is sound because only notes with deletedAt set were collected; the latest
    // deletion comes first.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return *a->deletedAt > *b->deletedAt; });
    return out;
}

Result<std::uint64_t> HistoryStore::writeObject(const std::string& hash, std::string_view text) {
    const fs::path path = objectPath(hash);
    std::error_code ec;
    // Objects are named by content, so an existing file already holds this text, perhaps for
    // another note. Its size on disk is returned as the stored size.
    if (auto size = fs::file_size(path, ec); !ec) return size;  // that text is kept already
    const std::string data = compressText(text, options_.quality);
    const fs::path objects = root_ / "objects";
    if (!fs::exists(path.parent_path(), ec)) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return Error{systemErrorText(ec)};
        // The new subfolder's own entry must last too, or the object inside could be lost with it.
        syncFolder(objects);
    }
    // The temporary file sits in `objects`, on the same file system as its destination, so the
    // rename below replaces in one step; prune() looks for leftovers at this level.
    std::string tmpl = (objects / (std::string(kTempPrefix) + "XXXXXX")).string();
    UniqueFd fd(::mkstemp(tmpl.data()));
    if (!fd) return Error{lastSystemErrorText()};
    const fs::path tmp = tmpl;
    auto fail = [&](Error e) -> Result<std::uint64_t> {
        ::unlink(tmp.c_str());
        return e;
    };
    // In pieces, so a test can stop the process between two of them.
    constexpr std::size_t kPiece = 16 * 1024;
    for (std::size_t at = 0; at < data.size(); at += kPiece) {
        // Reported between pieces only: 40 KiB of data is written as 16, 16 and 8, with two
        // reports.
        if (at > 0) phase("object-piece");
        auto written = writeAll(fd.get(), std::string_view(data).substr(at, kPiece));
        if (!written) return fail(Error{written.error()});
    }
    phase("object-written");
    // The data must reach the disk before the rename. Otherwise a crash could leave the final name
    // on incomplete content, and the size check at the top would take it for a kept text from then
    // on.
    if (::fsync(fd.get()) != 0) return fail(Error{lastSystemErrorText()});
    // release() gives up ownership, so the descriptor is not closed a second time by the
    // destructor, even when close reports an error.
    if (::close(fd.release()) != 0) return fail(Error{lastSystemErrorText()});
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(Error{lastSystemErrorText()});
    syncFolder(path.parent_path());
    phase("object-committed");
    return static_cast<std::uint64_t>(data.size());
}

Result<void> HistoryStore::writeIndex(const HistoryNote& note) {
    auto written = writeFileAtomically(indexPath(note.id), noteJson(note).dump());
    if (!written) return Error{"Impossibile salvare la cronologia di " + note.path + ": " + written.error()};
    phase("index-committed");
    return {};
}

Result<HistoryStore::Recorded> HistoryStore::record(const std::string& path, std::string_view text,
                                                    const std::string& reason, std::int64_t now) {
    if (auto ready = load(); !ready) return Error{ready.error()};
    const HistoryNote* existing = liveNote(path);
    // Works on a copy, so if the object or the index cannot be written the note in memory is still
    // what the disk says. A new note starts numbering at 1.
    HistoryNote note = existing ? *existing : HistoryNote{newNoteId(), path, std::nullopt, 1, {}};
    const std::string hash = textSha256(text);
    // Only the newest version is compared: saving A, B, A gives three versions, the third sharing
    // the first one's object, while A, A gives one.
    if (!note.versions.empty() && note.versions.back().hash == hash) return Recorded{note.id, false, note.versions.back()};
    auto stored = writeObject(hash, text);
    if (!stored) return Error{"Impossibile salvare una versione di " + path + ": " + stored.error()};
    // `next` is stored in the index and only grows, so a number freed by pruning is not handed out
    // again and an old `n` cannot come to mean another text.
    HistoryVersion version{note.next++, now, hash, countCodePoints(text), static_cast<std::int64_t>(text.size()),
                           stored.value(), reason};
    note.versions.push_back(version);
    if (auto written = writeIndex(note); !written) return Error{written.error()};
    // Copied out first, because the note is moved into the map on the next line and the id is
    // still needed for the answer.
    std::string id = note.id;
    notes_[id] = std::move(note);
    return Recorded{std::move(id), true, std::move(version)};
}

Result<std::string> HistoryStore::readVersion(const std::string& id, std::int64_t n) const {
    const HistoryNote* found = note(id);
    if (!found) return Error{"Cronologia non trovata"};
    auto it = std::find_if(found->versions.begin(), found->versions.end(), [&](const auto& v) { return v.n == n; });
    if (it == found->versions.end()) return Error{"Versione non trovata (forse eliminata dalla pulizia della cronologia)"};
    auto data = readWhole(objectPath(it->hash));
    if (!data) return Error{"Impossibile leggere la versione: " + data.error()};
    auto text = decompressText(data.value());
    if (!text) return Error{"Versione danneggiata: " + text.error()};
    // Data can decompress without error and still be the wrong text; comparing with the hash it
    // was filed under catches that.
    if (textSha256(text.value()) != it->hash) return Error{"Versione danneggiata: il contenuto non corrisponde"};
    return text;
}

Result<int> HistoryStore::moved(const std::string& from, const std::string& to) {
    if (auto ready = load(); !ready) return Error{ready.error()};
    // A history still live where the note goes names a file that is no
    // longer there (the rename could not have taken its place).
    for (auto& [id, note] : notes_) {
        // Notes below `from` are left to the second loop, since they are the ones being moved;
        // this matters when one folder lies inside the other.
        if (note.deletedAt || !atOrBelow(note.path, to) || atOrBelow(note.path, from)) continue;
        HistoryNote updated = note;
        // No deletion time is known here, so the last version's time stands in. With no versions 0
        // will do, as deletedUnder() leaves such notes out.
        updated.deletedAt = note.versions.empty() ? 0 : note.versions.back().at;
        if (auto written = writeIndex(updated); !written) return Error{written.error()};
        note = std::move(updated);
    }
    int count = 0;
    for (auto& [id, note] : notes_) {
        if (note.deletedAt || !atOrBelow(note.path, from)) continue;
        HistoryNote updated = note;
        // Swaps the leading part: moving "/v/dir" to "/v/altro" turns "/v/dir/b.md" into
        // "/v/altro/b.md". For the note itself nothing is left to append and it becomes `to`.
        updated.path = to + note.path.substr(std::min(note.path.size(), from.size()));
        // Notes are committed one at a time, so after a failed write those already done stay
        // moved, in memory and on disk alike.
        if (auto written = writeIndex(updated); !written) return Error{written.error()};
        note = std::move(updated);
        ++count;
    }
    return count;
}

Result<int> HistoryStore::deleted(const std::string& path, std::int64_t now) {
    if (auto ready = load(); !ready) return Error{ready.error()};
    int count = 0;
    for (auto& [id, note] : notes_) {
        if (note.deletedAt || !atOrBelow(note.path, path)) continue;
        HistoryNote updated = note;
        // Only a mark: versions and objects stay, so revive() can undo it until pruning drops
        // them.
        updated.deletedAt = now;
        if (auto written = writeIndex(updated); !written) return Error{written.error()};
        note = std::move(updated);
        ++count;
    }
    return count;
}

Result<void> HistoryStore::revive(const std::string& id, const std::string& path) {
    if (auto ready = load(); !ready) return Error{ready.error()};
    auto it = notes_.find(id);
    if (it == notes_.end()) return Error{"Cronologia non trovata"};
    HistoryNote updated = it->second;
    // Clears the mark and sets the path, in the index alone; the note's file is not written here.
    updated.deletedAt.reset();
    updated.path = path;
    if (auto written = writeIndex(updated); !written) return Error{written.error()};
    it->second = std::move(updated);
    return {};
}

std::uint64_t HistoryStore::storedBytes() const {
    // Keyed by hash, so an object shared by several versions counts once: two versions of one
    // 700-byte object add 700, not 1400.
    std::map<std::string, std::uint64_t> objects;
    for (const auto& [id, note] : notes_)
        for (const auto& v : note.versions) objects.emplace(v.hash, v.stored);
    std::uint64_t total = 0;
    for (const auto& [hash, size] : objects) total += size;
    return total;
}

Result<HistoryStore::Pruned> HistoryStore::prune(std::int64_t now, std::uint64_t maxBytes) {
    if (auto ready = load(); !ready) return Error{ready.error()};
    Pruned pruned;
    std::vector<RetainedVersion> all;
    for (const auto& [id, note] : notes_)
        for (const auto& v : note.versions) all.push_back({id, v.at, v.hash, v.stored});
    const auto keep = retainVersions(all, {now, maxBytes});

    // Indexes first: an object goes only once no index on disk names it.
    std::size_t i = 0;
    for (auto it = notes_.begin(); it != notes_.end();) {
        HistoryNote updated = it->second;
        updated.versions.clear();
        for (const auto& v : it->second.versions)
            if (keep[i++]) updated.versions.push_back(v);
        const int dropped = static_cast<int>(it->second.versions.size() - updated.versions.size());
        if (dropped == 0) {
            ++it;
            continue;
        }
        // A note without versions is removed altogether. The folder is synced so that the index is
        // gone from disk before its objects are, and erase returns the next note, which is why the
        // loop header does not advance.
        if (updated.versions.empty()) {
            std::error_code ec;
            fs::remove(indexPath(updated.id), ec);
            if (ec) return Error{"Impossibile pulire la cronologia: " + systemErrorText(ec)};
            syncFolder(root_ / "notes");
            it = notes_.erase(it);
        } else {
            if (auto written = writeIndex(updated); !written) return Error{written.error()};
            it->second = std::move(updated);
            ++it;
        }
        pruned.versions += dropped;
    }

    // Built from what was kept across all notes, because an object dropped by one note may still
    // be named by another.
    std::set<std::string> named;
    for (const auto& [id, note] : notes_)
        for (const auto& v : note.versions) named.insert(v.hash);
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(root_ / "objects", ec)) {
        const std::string name = folder.path().filename().string();
        // writeObject() renames or unlinks its temporary file before it returns normally, so one
        // found here is abandoned, provided no other write is running on this store.
        if (name.starts_with(kTempPrefix)) {
            fs::remove(folder.path(), ec);  // a write cut short
            continue;
        }
        if (!folder.is_directory(ec)) continue;
        for (const auto& object : fs::directory_iterator(folder.path(), ec)) {
            if (named.contains(object.path().filename().string())) continue;
            // Counts only files really removed. An error here does not fail the prune; the object
            // stays unnamed and the next one tries again.
            if (fs::remove(object.path(), ec)) ++pruned.objects;
        }
    }
    // Dot files are not indexes, and load() skips them as well, so no note depends on them.
    for (const auto& entry : fs::directory_iterator(root_ / "notes", ec))
        if (entry.path().filename().string().starts_with(".")) fs::remove(entry.path(), ec);
    return pruned;
}

}  // namespace folioray
