#pragma once

#include <string>
#include <system_error>

namespace folioray {

// Italian text for a system error, e.g. "file o cartella inesistente".
std::string systemErrorText(const std::error_code& ec);

// The same for the current errno.
std::string lastSystemErrorText();

}  // namespace folioray
