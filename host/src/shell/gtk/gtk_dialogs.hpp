#pragma once

#include <gtk/gtk.h>

#include "shell/dialogs.hpp"

namespace folioray {

// GTK file choosers and message boxes, modal to the app window but never
// blocking the main loop.
class GtkDialogs : public Dialogs {
public:
    explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}
    void open(const OpenDialogRequest& request, std::function<void(std::vector<std::string>)> done) override;
    void save(const SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done) override;
    void message(const std::string& title, const std::string& text, const std::string& kind,
                 std::function<void()> closed) override;
    // The window is closing with text the page could not write: true to
    // close anyway, false to stay (the default, and what Escape gives).
    void askCloseUnsaved(std::function<void(bool closeAnyway)> done);

private:
    GtkWindow* parent_;  // the app window, which outlives every dialog
};

}  // namespace folioray
