#pragma once

#include <webkit2/webkit2.h>

namespace folioray {

// Printing (the PDF export) starts on A4 with margins of 20 mm at top and
// bottom and 18 mm at the sides. WebKitGTK lays printed pages out from the
// print operation's page setup and ignores the page's CSS @page rule, so
// without this the paper and margins would be whatever the locale and GTK
// default to. The print dialog still opens and the user may change them.
void presetPrintPageSetup(WebKitWebView* view);

}  // namespace folioray
