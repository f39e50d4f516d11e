#pragma once

#include <functional>
#include <memory>
#include <string>

namespace folioray {

// Watches the one note open in the editor and says when anything happens to
// it on disk: written, replaced by a rename, removed, its permissions
// changed. The page reads the file again and decides what it means (its own
// save looks the same from here).
//
// Main thread only: the monitor reports through the default main context.
class NoteWatcher {
public:
    using Changed = std::function<void(const std::string& path)>;

    explicit NoteWatcher(Changed changed);
    ~NoteWatcher();
    NoteWatcher(const NoteWatcher&) = delete;
    NoteWatcher& operator=(const NoteWatcher&) = delete;

    // Watches `path` instead of whatever was watched before and reports it
    // as `reported` (the name the page knows it by); false (and nothing
    // watched) when the monitor cannot be made.
    bool watch(const std::string& path, std::string reported);
    void stop();

private:
    struct Monitor;
    Changed changed_;
    std::unique_ptr<Monitor> monitor_;
};

}  // namespace folioray
