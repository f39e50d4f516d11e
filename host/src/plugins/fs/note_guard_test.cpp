/*
 * Tests the protection of notes against blind overwriting, first on the digest functions and then
 * through the fs_* commands as the page calls them. The digest is the thread between the calls: a
 * read or a write answers with one, and the next write passes it back as expectedSha256. Read-only
 * notes are tested apart, since they are refused whatever digest is given.
 */
#include "plugins/fs/note_guard.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/file_digest.hpp"
#include "core/testing/fs_test_support.hpp"
#include "plugins/fs/fs_plugin.hpp"
#include "plugins/testing/plugin_test.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

TEST(NoteGuard, DigestOfAFileIsTheDigestOfItsText) {
    TempDir dir;
    writeText(dir / "n.md", "Ciao è 😀\n");
    auto digest = fileSha256(dir / "n.md");
    ASSERT_TRUE(digest.ok() && digest.value().has_value());
    EXPECT_EQ(*digest.value(), textSha256("Ciao è 😀\n"));
    EXPECT_EQ(textSha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A missing file is a successful result holding no digest, not an error; checkBeforeWrite
    // relies on this to tell a vanished note from one it could not read.
    auto missing = fileSha256(dir / "missing.md");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing.value().has_value());
}

class FsWriteCheckTest : public testkit::PluginTest {
protected:
    FsWriteCheckTest() : PluginTest("") { plugin = registerFsPlugin(host, scope); }

    // Without `expected` the options are left out altogether, which is how a write that claims no
    // earlier read looks to the command.
    CommandResult write(const std::string& name, const std::string& data, std::optional<std::string> expected) {
        PageJson args{{"path", (dir / name).string()}, {"data", data}};
        if (expected) args["options"] = PageJson{{"expectedSha256", *expected}};
        return call("fs_write_text_file", std::move(args));
    }
    PageJson info(const std::string& name) { return call("fs_note_info", {{"path", (dir / name).string()}}).value().json(); }
};

TEST_F(FsWriteCheckTest, AWriteReplacesOnlyTheTextThePageHasSeen) {
    writeText(dir / "n.md", "letto\n");
    const std::string seen = textSha256("letto\n");

    // Another program writes the note after the page read it.
    writeText(dir / "n.md", "di un altro\n");
    auto refused = write("n.md", "mio\n", seen);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("modificata da un altro programma"), std::string::npos) << refused.error();
    // A refusal must also leave the other program's text untouched, not just report an error.
    EXPECT_EQ(readText(dir / "n.md"), "di un altro\n");

    // Having seen the new text, the page may write over it; then its own text is what it has seen.
    ASSERT_TRUE(write("n.md", "mio\n", textSha256("di un altro\n")).ok());
    // The digest of "mio\n" was never read back from disk: the page can work it out from what it
    // wrote itself.
    ASSERT_TRUE(write("n.md", "mio, ancora\n", textSha256("mio\n")).ok());
    EXPECT_EQ(readText(dir / "n.md"), "mio, ancora\n");

    // A note removed (or renamed away) meanwhile is not silently made again.
    fs::remove(dir / "n.md");
    auto gone = write("n.md", "mio\n", textSha256("mio, ancora\n"));
    ASSERT_FALSE(gone.ok());
    EXPECT_NE(gone.error().find("non esiste più"), std::string::npos) << gone.error();
    // The refused write must not have created the file before finding out that it was gone.
    EXPECT_FALSE(fs::exists(dir / "n.md"));

    // Without an expectation (a new note, an export) the write goes ahead.
    ASSERT_TRUE(write("n.md", "nuova\n", std::nullopt).ok());
}

TEST_F(FsWriteCheckTest, AWriteAnswersWithTheDigestOfTheBytesOnDisk) {
    const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    // An empty text, multibyte characters with CRLF and one megabyte: a digest taken before some
    // conversion of the text, or over only part of it, would differ from the one on disk.
    for (const std::string& text : {std::string(), std::string("Ciao è 😀\r\n"), std::string(1 << 20, 'x')}) {
        // From the second round on, n.md still holds the text of the round before; with no
        // expectation it is simply replaced.
        auto written = write("n.md", text, std::nullopt);
        ASSERT_TRUE(written.ok()) << written.error();
        const std::string answered = written.value().json().at("sha256").get<std::string>();
        auto onDisk = fileSha256(dir / "n.md");
        ASSERT_TRUE(onDisk.ok() && onDisk.value().has_value());
        EXPECT_EQ(answered, *onDisk.value());
        if (text.empty()) {
            EXPECT_EQ(answered, empty);
        }
        // The answer is what the page expects on its next write of the note.
        EXPECT_TRUE(write("n.md", text + "!", answered).ok());
    }
}

TEST_F(FsWriteCheckTest, ANoteReadComesWithTheDigestItsFirstWriteMustFind) {
    // Not UTF-8, a CR, a megabyte: the digest is of the bytes as they are.
    for (const std::string& bytes : {std::string("Ciao \xff\r\n", 8), std::string(), std::string(1 << 20, 'y')}) {
        // Written directly, not through the command, so the digest can only come from reading the
        // file.
        writeText(dir / "n.md", bytes);
        auto read = call("fs_read_note", {{"path", (dir / "n.md").string()}});
        ASSERT_TRUE(read.ok()) << read.error();
        ASSERT_TRUE(read.value().bytes().has_value());
        EXPECT_EQ(std::string(read.value().bytes()->begin(), read.value().bytes()->end()), bytes);
        const std::string digest = read.value().json().at("sha256").get<std::string>();
        EXPECT_EQ(digest, textSha256(bytes));
        // The first write turns the content into "dopo\n", so the same digest, right a moment ago,
        // is stale for the second.
        EXPECT_TRUE(write("n.md", "dopo\n", digest).ok());
        // Once written, the old digest no longer lets a write through.
        EXPECT_FALSE(write("n.md", "ancora\n", digest).ok());
    }
    auto missing = call("fs_read_note", {{"path", (dir / "nessuna.md").string()}});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("Impossibile leggere il file"), std::string::npos) << missing.error();
    // The ".." is removed first, which leaves fuori.md beside the allowed folder, so the answer is
    // about the path and not about a file that cannot be read.
    auto outside = call("fs_read_note", {{"path", (dir / "../fuori.md").string()}});
    ASSERT_FALSE(outside.ok());
    EXPECT_NE(outside.error().find("Percorso"), std::string::npos) << outside.error();
}

TEST_F(FsWriteCheckTest, ANoteWithoutWriteBitsIsRefusedWhateverThePageAsks) {
    writeText(dir / "ro.md", "sola lettura\n");
    fs::permissions(dir / "ro.md", fs::perms(0444));
    EXPECT_EQ(info("ro.md"), (PageJson{{"exists", true}, {"readOnly", true}}));

    // The second value is the right digest of the note: even a page that has seen the current text
    // is refused, because the permission check comes before the digest.
    for (auto expected : {std::optional<std::string>{}, std::optional(textSha256("sola lettura\n"))}) {
        auto refused = write("ro.md", "sovrascritta\n", expected);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().find("sola lettura"), std::string::npos) << refused.error();
    }
    EXPECT_EQ(readText(dir / "ro.md"), "sola lettura\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "ro.md").c_str(), &st), 0);
    // The mode must still be 0444: a save that replaced the file or made it writable for a moment
    // could leave other bits behind.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    writeText(dir / "rw.md", "x");
    EXPECT_EQ(info("rw.md"), (PageJson{{"exists", true}, {"readOnly", false}}));
    // A missing note is reported as not read-only, so the page can create it.
    EXPECT_EQ(info("missing.md"), (PageJson{{"exists", false}, {"readOnly", false}}));
}

}  // namespace
}  // namespace folioray
