/*
 * Hooks a web view's print signal so that a print operation gets its A4 page setup before
 * WebKitGTK opens the dialog.
 */
#include "shell/gtk/print_setup.hpp"

#include <memory>

#include "core/glib_ptr.hpp"

namespace folioray {

namespace {

struct PaperSizeFree {
    void operator()(GtkPaperSize* p) const { gtk_paper_size_free(p); }
};

gboolean onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer) noexcept {
    auto setup = adopt(gtk_page_setup_new());
    std::unique_ptr<GtkPaperSize, PaperSizeFree> a4(gtk_paper_size_new(GTK_PAPER_NAME_A4));
    // GTK copies the paper size into the setup, so a4 still has to be freed here, by its own
    // deleter.
    gtk_page_setup_set_paper_size(setup.get(), a4.get());
    gtk_page_setup_set_top_margin(setup.get(), 20, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup.get(), 20, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup.get(), 18, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup.get(), 18, GTK_UNIT_MM);
    // The operation takes its own reference, so setup may go when the handler returns.
    webkit_print_operation_set_page_setup(operation, setup.get());
    return FALSE;  // the web view goes on to show its print dialog
}

}  // namespace

void presetPrintPageSetup(WebKitWebView* view) {
    g_signal_connect(view, "print", G_CALLBACK(&onPrint), nullptr);
}

}  // namespace folioray
