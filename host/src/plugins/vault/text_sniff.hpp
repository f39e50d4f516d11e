#pragma once

#include <string_view>

namespace folioray {

// Whether the first bytes of a file are text: no NUL byte and valid UTF-8
// (no overlong forms, surrogates or code points past U+10FFFF). A sequence
// cut at the end of `head` is allowed unless `head` is the whole file.
// A binary file renamed to .md would otherwise be searched as a note.
bool looksLikeText(std::string_view head, bool wholeFile);

}  // namespace folioray
