/*
 * Picks the platform key at compile time from the compiler's predefined macros by joining adjacent
 * string literals, so a 64-bit x86 Linux build gets "linux-x86_64", and a system other than
 * Windows or Apple's counts as linux.
 */
#pragma once

#include <string_view>

namespace folioray {

// The manifest key of the packages this build can install: "<os>-<arch>".
constexpr std::string_view currentUpdatePlatform() {
#if defined(_WIN32)
#define FOLIORAY_UPDATE_OS "windows"
#elif defined(__APPLE__)
#define FOLIORAY_UPDATE_OS "darwin"
#else
#define FOLIORAY_UPDATE_OS "linux"
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return FOLIORAY_UPDATE_OS "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return FOLIORAY_UPDATE_OS "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return FOLIORAY_UPDATE_OS "-i686";
#elif defined(__arm__)
    return FOLIORAY_UPDATE_OS "-armv7";
#else
    return FOLIORAY_UPDATE_OS "-unknown";
#endif
#undef FOLIORAY_UPDATE_OS
}

}  // namespace folioray
