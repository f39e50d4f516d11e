#include "app/app_commands.hpp"

#include "app/config.hpp"

namespace folioray {

using Json = nlohmann::json;

void registerAppCommands(CommandRegistry& registry, const Shell& shell) {
    auto constant = [](std::string_view value) {
        return [v = std::string(value)](const CommandArgs&, Reply reply) { reply(CommandResult::ok(v)); };
    };
    registry.add("app_version", constant(kVersion));
    registry.add("app_name", constant(kProductName));
    registry.add("app_identifier", constant(kAppIdentifier));

    registry.add("window_title", [&shell](const CommandArgs&, Reply reply) {
        reply(CommandResult::ok(shell.windowTitle()));
    });
    auto size = [&shell](bool inner) {
        return [&shell, inner](const CommandArgs&, Reply reply) {
            int w = 0, h = 0;
            shell.windowSize(inner, w, h);
            reply(CommandResult::ok(Json{{"width", w}, {"height", h}}));
        };
    };
    registry.add("window_inner_size", size(true));
    registry.add("window_outer_size", size(false));
    registry.add("window_scale_factor", [&shell](const CommandArgs&, Reply reply) {
        reply(CommandResult::ok(shell.scaleFactor()));
    });
    auto flag = [&shell](bool (Shell::*query)() const) {
        return [&shell, query](const CommandArgs&, Reply reply) { reply(CommandResult::ok((shell.*query)())); };
    };
    registry.add("window_is_maximized", flag(&Shell::isMaximized));
    registry.add("window_is_visible", flag(&Shell::isVisible));
    registry.add("window_is_focused", flag(&Shell::isFocused));
    registry.add("window_is_minimized", [](const CommandArgs&, Reply reply) { reply(CommandResult::ok(false)); });
    registry.add("window_is_fullscreen", [](const CommandArgs&, Reply reply) { reply(CommandResult::ok(false)); });
    registry.add("window_is_resizable", [](const CommandArgs&, Reply reply) { reply(CommandResult::ok(true)); });
}

}  // namespace folioray
