#pragma once

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/command_args.hpp"
#include "core/command_value.hpp"

namespace folioray {

// Answers one call. Call it exactly once, from any thread: through the bridge
// the answer reaches the page on the main thread, after every event emitted
// earlier from the same thread.
using Reply = std::function<void(CommandResult)>;

// Runs on the main thread. A handler may answer at once or keep `reply` and
// answer later, from a worker (asynchronous commands). It reads its arguments
// through CommandArgs, whose rejections end the call with their text.
using CommandHandler = std::function<void(const CommandArgs& args, Reply reply)>;

// Answers `reply` with what `work` returns, on the thread that calls it (a
// worker, for commands that wait on the disk or D-Bus). An exception
// becomes the error answer: it must not end a worker's task unanswered.
template <class Work>
void replyWith(const Reply& reply, Work&& work) noexcept {
    CommandResult result = Error{"Errore interno"};
    try {
        result = std::forward<Work>(work)();
    } catch (const std::exception& e) {
        result = Error{std::string("Errore interno: ") + e.what()};
    } catch (...) {
    }
    reply(std::move(result));
}

class CommandRegistry {
public:
    void add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }
    bool contains(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

    // Runs the handler of `name`. Whatever goes wrong (an unknown command,
    // arguments that are not an object, a rejected argument, any exception
    // from the handler) becomes the call's error answer: nothing is thrown.
    void dispatch(const std::string& name, PageJson args, const Reply& reply) const noexcept;

private:
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace folioray
