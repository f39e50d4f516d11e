#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/command_args.hpp"
#include "shell/command_result.hpp"

namespace folioray {

// Answers one call. Call it exactly once, from any thread: the answer reaches
// the page on the main thread after every event emitted earlier from the same
// thread.
using Reply = std::function<void(CommandResult)>;

// Runs on the main thread. A handler may answer at once or keep `reply` and
// answer later (asynchronous commands). Throwing ArgumentError or any
// std::exception rejects the call with its text.
using CommandHandler = std::function<void(const CommandArgs& args, Reply reply)>;

class CommandRegistry {
public:
    void add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }
    const CommandHandler* find(std::string_view name) const {
        auto it = handlers_.find(name);
        return it == handlers_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace folioray
