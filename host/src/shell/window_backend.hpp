#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace folioray {

// A pending one-shot timer; dropping it cancels it.
class Timer {
public:
    virtual ~Timer() = default;
};

// What a platform gives the shell's flows (closing, the message gate,
// navigation): a few primitives of its window and web view, nothing decided.
// All calls and callbacks are on the main thread; a callback never runs once
// its owner has dropped what it waits for (a timer) or the window is gone.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;

    // Runs `body` as an async function in the page; `done` gets true only when
    // it resolved to true (an exception or any other value gives false).
    virtual void callPageFunction(std::string_view body, std::function<void(bool resolvedTrue)> done) = 0;
    virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // The native question about unsaved text: true to close anyway.
    virtual void askCloseUnsaved(std::function<void(bool closeAnyway)> done) = 0;
    // Stops delivering to the page, destroys the window and ends the event loop.
    virtual void closeWindow() = 0;

    // Where the main frame is now; empty without a page.
    virtual std::string mainFrameUri() const = 0;
    virtual void loadPage(const std::string& uri) = 0;
    // In the user's browser or mail program.
    virtual void openExternally(const std::string& uri) = 0;

    // A large message has just passed: give the allocator's free pages back
    // to the system a little later, once its copies are gone.
    virtual void returnFreedMemorySoon() = 0;
};

}  // namespace folioray
