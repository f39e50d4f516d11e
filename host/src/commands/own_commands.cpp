#include "commands/own_commands.hpp"

namespace folioray {

std::unique_ptr<OwnCommands> registerOwnCommands(CommandRegistry&, EventSink&, const OwnCommandsConfig&) {
    return std::make_unique<OwnCommands>();
}

}  // namespace folioray
