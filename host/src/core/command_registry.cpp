/*
 * Runs a named command's handler and turns exceptions into error replies.
 */
#include "core/command_registry.hpp"

#include <exception>

namespace folioray {

void CommandRegistry::dispatch(const std::string& name, PageJson args, const Reply& reply) const noexcept {
    try {
        auto it = handlers_.find(name);
        if (it == handlers_.end()) return reply(Error{"Comando sconosciuto: " + name});
        // CommandArgs is built inside the try, so its rejection of non-object arguments also
        // becomes a reply.
        it->second(CommandArgs(name, std::move(args)), reply);
    } catch (const std::exception& e) {
        reply(Error{e.what()});
    } catch (...) {
        reply(Error{"Errore interno nel comando " + name});
    }
}

}  // namespace folioray
