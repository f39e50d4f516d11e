#pragma once

#include <string_view>

namespace folioray {

// Event names may hold only ASCII letters, digits, '-', '/', ':' and '_'.
bool isValidEventName(std::string_view name);

}  // namespace folioray
