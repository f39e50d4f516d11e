/*
 * Normalises a command's arguments to an object and builds the Italian rejection texts.
 */
#include "core/command_args.hpp"

namespace folioray {

namespace {

std::string backticked(std::string_view s) { return "`" + std::string(s) + "`"; }

}  // namespace

CommandArgs::CommandArgs(std::string command, PageJson args) : command_(std::move(command)), args_(std::move(args)) {
    // Lets get() and optional() search an object in every case: a call with null arguments fails
    // only when its handler asks for a required key.
    if (args_.is_null()) args_ = PageJson::object();
    if (!args_.is_object())
        throw ArgumentError("argomenti non validi per il comando " + backticked(command_) + ": atteso un oggetto, ricevuto " +
                            describeJson(args_));
}

void CommandArgs::fail(std::string_view key, std::string_view detail) const {
    throw ArgumentError("argomento " + backticked(key) + " non valido per il comando " + backticked(command_) + ": " +
                        std::string(detail));
}

}  // namespace folioray
