/*
 * Shows the app's native questions as GTK dialogs; each call returns at once and the answer comes
 * later through the callback it was given. Each method builds a modal dialog, hands it to
 * onResponse() and shows it, so one helper keeps the callback alive, runs it on the response and
 * then destroys the dialog. save() may chain a second question before it answers. The response
 * comes after the call has returned, so handlers capture copies and never a reference into the
 * request.
 */
#include "shell/gtk/gtk_dialogs.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "core/glib_ptr.hpp"
#include "shell/save_name.hpp"

namespace folioray {

namespace {

// Connects a one-shot "response" handler that owns `callback` and destroys
// the dialog afterwards.
template <class F>
void onResponse(GtkWidget* dialog, F callback) {
    // The callback has to outlive this function, so it moves to the heap. The closure's destroy
    // notify frees it together with the signal connection, also when the dialog goes away without
    // any response; the callback is then dropped without being called.
    auto owned = std::make_unique<F>(std::move(callback));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            // An exception must not unwind through GTK's C frames. It is reported here and the
            // dialog is still destroyed below.
            try {
                (*static_cast<F*>(data))(d, response);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "folioray: finestra di dialogo: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "folioray: finestra di dialogo: errore sconosciuto\n");
            }
            // Destroyed only after the callback, which may still read the chosen files from it. If
            // the callback has closed the app window, a dialog tied to that window is already
            // destroyed, but the signal emission holds a reference, so the pointer is still valid.
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        owned.release(),  // the closure owns it from here and frees it below
        [](gpointer data, GClosure*) { std::unique_ptr<F>(static_cast<F*>(data)); }, GConnectFlags(0));
}

// The chooser gives away both the list nodes and the strings in them, so both are freed here.
struct StringListFree {
    void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
using StringList = std::unique_ptr<GSList, StringListFree>;

void addFilters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // The extension `md` becomes the pattern `*.md`. A lone `*` stays as it is, since
            // `*.*` would leave out names without a dot.
            std::string pattern = ext == "*" ? "*" : "*." + ext;
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
    std::vector<std::string> out;
    // A null list, meaning nothing chosen, skips the loop and gives an empty vector. The paths are
    // copied, as the list is freed on return.
    StringList files(gtk_file_chooser_get_filenames(chooser));
    for (GSList* l = files.get(); l; l = l->next) out.emplace_back(static_cast<char*>(l->data));
    return out;
}

}  // namespace

void GtkDialogs::open(const OpenDialogRequest& request, std::function<void(std::vector<std::string>)> done) {
    auto action = request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.empty() ? nullptr : request.title.c_str(), parent_,
                                                    action, "_Annulla", GTK_RESPONSE_CANCEL,
                                                    request.directory ? "_Seleziona" : "_Apri", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    // Limits the choice to files that have a local path, because the answer is given as paths and
    // not as URIs.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // Start in a real folder: in the "Recent" view a folder cannot be selected.
    gtk_file_chooser_set_current_folder(chooser, request.defaultPath ? request.defaultPath->c_str() : g_get_home_dir());
    addFilters(chooser, request.filters);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Only the accept button yields paths. Cancel, Escape and the window's close button arrive as
    // other response codes and all give the empty vector that stands for cancelled.
    onResponse(dialog, [done = std::move(done)](GtkDialog* d, gint response) {
        done(response == GTK_RESPONSE_ACCEPT ? chosenPaths(GTK_FILE_CHOOSER(d)) : std::vector<std::string>{});
    });
    gtk_widget_show(dialog);
}

void GtkDialogs::save(const SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.empty() ? nullptr : request.title.c_str(), parent_,
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Annulla", GTK_RESPONSE_CANCEL,
                                                    "_Salva", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (request.defaultPath) {
        std::filesystem::path p(*request.defaultPath);
        // An absolute default such as `/tmp/a/note.md` is split: the chooser starts in `/tmp/a`
        // and offers `note.md`.
        if (p.has_parent_path() && p.is_absolute()) {
            gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
        } else {
            // A bare file name: offer it in the home folder, as the folder
            // picker starts there, rather than in whatever folder the app was
            // started from.
            gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
            gtk_file_chooser_set_current_name(chooser, request.defaultPath->c_str());
        }
    }
    addFilters(chooser, request.filters);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // One flat list over all filters, copied because `request` may be gone by the time the user
    // answers.
    std::vector<std::string> extensions;
    for (const auto& f : request.filters) extensions.insert(extensions.end(), f.extensions.begin(), f.extensions.end());
    // Mutable, because `done` is moved on into the second question. Each path through this handler
    // either calls `done` itself or passes it on, so the caller gets one answer.
    onResponse(dialog, [done = std::move(done), extensions, parent = parent_](GtkDialog* d, gint response) mutable {
        if (response != GTK_RESPONSE_ACCEPT) return done(std::nullopt);
        GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)));
        if (!name) return done(std::nullopt);
        const std::string chosen = name.get();
        std::string path = withoutDoubledExtension(chosen, extensions);
        std::error_code ec;
        // An unchanged name was already covered by the chooser's own overwrite question. A changed
        // name needs a question only when a file of that name exists.
        if (path == chosen || !std::filesystem::exists(path, ec)) return done(path);
        // The dialog asked about replacing the name it held, not this one.
        GtkWidget* ask = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                                "«%s» esiste già", std::filesystem::path(path).filename().c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(ask), "%s", "Vuoi sostituirlo?");
        gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Annulla", GTK_RESPONSE_CANCEL, "_Sostituisci", GTK_RESPONSE_ACCEPT, nullptr);
        // Enter picks cancel here, so replacing a file takes a deliberate choice. Any answer but
        // accept ends the whole save as cancelled and does not return to the chooser.
        gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_CANCEL);
        gtk_window_set_modal(GTK_WINDOW(ask), TRUE);
        onResponse(ask, [done = std::move(done), path = std::move(path)](GtkDialog*, gint answer) {
            done(answer == GTK_RESPONSE_ACCEPT ? std::optional<std::string>(path) : std::nullopt);
        });
        gtk_widget_show(ask);
    });
    gtk_widget_show(dialog);
}

void GtkDialogs::message(const std::string& title, const std::string& text, const std::string& kind,
                         std::function<void()> closed) {
    // A kind other than `error` or `warning`, an empty one included, is shown as information.
    GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                          : kind == "warning" ? GTK_MESSAGE_WARNING
                                              : GTK_MESSAGE_INFO;
    // The text goes in as an argument of `%s`, since a percent sign in it would otherwise be read
    // as a format directive.
    GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_OK, "%s",
                                               text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    onResponse(dialog, [closed = std::move(closed)](GtkDialog*, gint) { closed(); });
    gtk_widget_show(dialog);
}

void GtkDialogs::askCloseUnsaved(std::function<void(bool closeAnyway)> done) {
    GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", "Ci sono modifiche non salvate");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s",
        "Le ultime modifiche alla nota non sono state scritte sul disco. Se chiudi ora, andranno perse.");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Chiudi _senza salvare", GTK_RESPONSE_REJECT, "_Resta", GTK_RESPONSE_CANCEL,
                           nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent_));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Only the button for closing without saving sends GTK_RESPONSE_REJECT. Escape sends
    // GTK_RESPONSE_DELETE_EVENT and so counts as staying, like the stay button.
    onResponse(dialog, [done = std::move(done)](GtkDialog*, gint response) { done(response == GTK_RESPONSE_REJECT); });
    gtk_widget_show(dialog);
}

}  // namespace folioray
