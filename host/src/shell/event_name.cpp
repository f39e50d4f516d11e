/*
 * Checks an event name byte by byte against an ASCII list; empty names and multibyte UTF-8
 * characters fail.
 */
#include "shell/event_name.hpp"

namespace folioray {

bool isValidEventName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
                  c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace folioray
