#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace folioray {

// Once the app has begun closing, the state a command needs is going away:
// the page still waiting on an answer hears this instead of nothing.
inline constexpr std::string_view kAppClosing = "Folioray si sta chiudendo";

// A command that arrives, or finds its queue stopped, after closing began.
inline Error closingRefusal() { return Error{std::string(kAppClosing) + ": comando non eseguito"}; }

// Work under way that closing cut short, e.g. "Aggiornamento interrotto".
inline Error closingInterruption(std::string_view what) {
    return Error{std::string(what) + ": " + std::string(kAppClosing)};
}

}  // namespace folioray
