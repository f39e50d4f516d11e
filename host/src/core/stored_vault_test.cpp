#include "core/stored_vault.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

struct Case {
    const char* home;
    const char* folder;
    const char* refusal;  // part of the reason; nullptr: may be opened
};

const std::vector<std::filesystem::path> kProtected = {"/home/ada/.config", "/home/ada/.local/share", "/run/user/1000",
                                                       "/data/xdg"};

class StoredVaultRefusal : public testing::TestWithParam<Case> {};

TEST_P(StoredVaultRefusal, AcceptsOnlyAFolderTheUserCouldHavePicked) {
    const Case& c = GetParam();
    auto refusal = storedVaultRefusal(c.folder, StoredVaultRules{c.home, kProtected});
    if (!c.refusal) {
        EXPECT_EQ(refusal, std::nullopt) << c.folder << ": " << *refusal;
        return;
    }
    ASSERT_TRUE(refusal.has_value()) << c.folder;
    EXPECT_EQ(refusal->rfind(std::string("Cartella non consentita come vault: ") + c.folder + " (", 0), 0u) << *refusal;
    EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
}

INSTANTIATE_TEST_SUITE_P(Folders, StoredVaultRefusal, testing::Values(
    Case{"/home/ada", "/home/ada/Note", nullptr},
    Case{"/home/ada", "/home/ada/Documenti/Il mio vault", nullptr},
    Case{"/home/ada", "/mnt/usb/note", nullptr},
    Case{"/home/ada", "/tmp/appunti", nullptr},
    Case{"/home/ada", "/home/ada", "home"},
    Case{"/home/ada", "/home", "home"},
    Case{"/home/ada", "/", "home"},
    Case{"/home/ada", "/tmp", "temporanea"},
    Case{"/home/ada", "/var/tmp", "temporanea"},
    Case{"/home/ada", "/dev/shm", "temporanea"},
    Case{"/home/ada", "/etc", "sistema"},
    Case{"/home/ada", "/usr/share/doc", "sistema"},
    Case{"/home/ada", "/root", "sistema"},
    Case{"/home/ada", "/home/ada/.ssh", "nascosta"},
    Case{"/home/ada", "/home/ada/Note/.obsidian", "nascosta"},
    Case{"/home/ada", "/mnt/usb/.segreti", "nascosta"},
    Case{"/home/ada", "/home/ada/.config/app", "impostazioni e dati"},
    Case{"/home/ada", "/run/user/1000", "sistema"},
    Case{"/home/ada", "/data", "impostazioni e dati"},  // holds the data folder
    Case{"/home/ada", "/data/xdg/keyrings", "impostazioni e dati"},
    // A home kept below a system folder is still the user's.
    Case{"/root", "/root/Documenti", nullptr},
    Case{"/root", "/root", "home"},
    Case{"/var/home/ada", "/var/home/ada/Note", nullptr},
    Case{"/var/home/ada", "/var/lib", "sistema"},
    // A home whose own path has a hidden part: only what lies below it counts.
    Case{"/srv/.utenti/ada", "/srv/.utenti/ada/Note", nullptr}));

}  // namespace
}  // namespace folioray
