/*
 * Resolves real paths in a temporary folder: a file, a folder, a missing name and a named pipe.
 * The fixture builds the tree before each test and removes it afterwards, so the tests share no
 * files.
 */
#include "app/open_target.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

namespace folioray {
namespace {

namespace fs = std::filesystem;

class OpenTargetTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        root_ = fs::temp_directory_path() / ("folioray-open-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "vault");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test looks at it.
        std::ofstream(root_ / "vault" / "nota.md") << "# ciao\n";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(OpenTargetTest, FileOpensItsFolderAsTheVault) {
    auto target = resolveOpenTarget(root_ / "vault" / "nota.md");
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(target.value().vault, (root_ / "vault").string());
    EXPECT_EQ(target.value().note, (root_ / "vault" / "nota.md").string());
    EXPECT_EQ(openTargetJson(target.value()).dump(),
              PageJson({{"vault", (root_ / "vault").string()}, {"note", (root_ / "vault" / "nota.md").string()}}).dump());
}

TEST_F(OpenTargetTest, FolderOpensAsTheVaultWithoutANote) {
    auto target = resolveOpenTarget(root_ / "vault");
    ASSERT_TRUE(target) << target.error();
    EXPECT_EQ(target.value().vault, (root_ / "vault").string());
    EXPECT_FALSE(target.value().note);
    EXPECT_TRUE(openTargetJson(target.value())["note"].is_null());
}

TEST_F(OpenTargetTest, WhatCannotBeOpenedIsExplained) {
    auto missing = resolveOpenTarget(root_ / "vault" / "manca.md");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (root_ / "vault" / "manca.md").string() + " non esiste");

    // A pipe exists but is neither file nor folder. Resolving only asks for its status and does
    // not open it, so the test cannot block waiting for a writer.
    ASSERT_EQ(::mkfifo((root_ / "tubo").c_str(), 0600), 0);
    auto fifo = resolveOpenTarget(root_ / "tubo");
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error(), (root_ / "tubo").string() + " non è un file né una cartella");
}

}  // namespace
}  // namespace folioray
