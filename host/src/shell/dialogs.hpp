#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace folioray {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct OpenDialogRequest {
    std::string title;
    bool directory = false;
    bool multiple = false;
    std::optional<std::string> defaultPath;
    std::vector<DialogFilter> filters;
};

struct SaveDialogRequest {
    std::string title;
    std::optional<std::string> defaultPath;
    std::vector<DialogFilter> filters;
};

// Native dialogs. All calls are made on the main thread and return at once;
// the answer comes through the callback when the user closes the dialog.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // `done` gets the chosen paths, empty when cancelled.
    virtual void open(const OpenDialogRequest& request, std::function<void(std::vector<std::string>)> done) = 0;
    virtual void save(const SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done) = 0;
    virtual void message(const std::string& title, const std::string& text, const std::string& kind,
                         std::function<void()> closed) = 0;
};

}  // namespace folioray
