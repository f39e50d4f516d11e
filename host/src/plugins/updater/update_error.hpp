#pragma once

#include <stdexcept>

namespace folioray {

// A refused or failed update step. The text is Italian and reaches the page
// as the command's rejection.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace folioray
