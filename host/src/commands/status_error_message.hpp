#pragma once

#include <string>
#include <string_view>

namespace folioray {

// The Italian message for a provider answer with a status outside 200–299.
// `body` is the raw response body (any bytes; may be empty).
std::string statusErrorMessage(long status, std::string_view body);

}  // namespace folioray
