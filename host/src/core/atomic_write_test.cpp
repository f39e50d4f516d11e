/*
 * Exercises the atomic write on real files in a temporary folder, covering content, permission
 * bits, symlinks, refused targets and arbitrary bytes. Counting the folder's entries shows whether
 * a temporary was left behind.
 */
#include "core/atomic_write.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/testing/fs_test_support.hpp"

namespace folioray {
namespace {

namespace fs = std::filesystem;
using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Not recursive, but dot names count too, so a hidden temporary would raise the number.
std::size_t entriesIn(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicWrite, ReplacesTheWholeContentAndKeepsThePermissions) {
    TempDir dir;
    auto file = dir / "note.md";
    writeText(file, "a much longer old content that must not survive");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(file, "new").ok());
    EXPECT_EQ(readText(file), "new");
    // 0640 is not what a new file gets under the common umask 022, so a mode that was not carried
    // over would show.
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);  // no temporary left behind
}

TEST(AtomicWrite, CreatesANewFileWithTheUsualPermissions) {
    TempDir dir;
    // The umask belongs to the whole process: it is fixed for this one call and restored before an
    // assertion can leave the test.
    mode_t old = ::umask(022);
    auto written = writeFileAtomically(dir / "new.md", "# nuova nota\n\n");
    ::umask(old);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(readText(dir / "new.md"), "# nuova nota\n\n");
    EXPECT_EQ(modeOf(dir / "new.md"), 0644u);
}

TEST(AtomicWrite, WritesThroughASymlinkToItsTarget) {
    TempDir dir;
    writeText(dir / "real.md", "old");
    fs::create_symlink(dir / "real.md", dir / "link.md");
    ASSERT_TRUE(writeFileAtomically(dir / "link.md", "new").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
    EXPECT_EQ(readText(dir / "real.md"), "new");
}

TEST(AtomicWrite, FailsWithoutDamageOrLeftovers) {
    TempDir dir;
    fs::create_directory(dir / "folder.md");
    EXPECT_EQ(writeFileAtomically(dir / "folder.md", "x").error(), "è una cartella");
    EXPECT_EQ(writeFileAtomically(dir / "missing/parent.md", "x").error(), "file o cartella inesistente");
    // The one entry is folder.md itself: neither refusal added anything.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicWrite, KeepsArbitraryBytes) {
    TempDir dir;
    // The explicit length keeps what follows the NUL: 2 + 1 + 6 + 2 = 11 bytes.
    std::string data("\xff\xfe\0binary\r\n", 11);
    ASSERT_TRUE(writeFileAtomically(dir / "b.md", data).ok());
    EXPECT_EQ(readText(dir / "b.md"), data);
}

}  // namespace
}  // namespace folioray
