/*
 * Registers commands that answer questions about the application and its window. Each handler
 * replies before it returns, either with a value fixed at registration or with one read from the
 * shell at the time of the call. The latter keep a reference to the shell, so it must outlive
 * every call made through the registry.
 */
#include "app/app_commands.hpp"

#include "app/config.hpp"

namespace folioray {

void registerAppCommands(CommandRegistry& registry, const Shell& shell) {
    auto constant = [](std::string_view value) {
        // Copies the text into the handler, which outlives this function.
        return [v = std::string(value)](const CommandArgs&, Reply reply) { reply(v); };
    };
    registry.add("app_version", constant(kVersion));
    registry.add("app_name", constant(kProductName));
    registry.add("app_identifier", constant(kAppIdentifier));

    registry.add("window_title", [&shell](const CommandArgs&, Reply reply) { reply(shell.windowTitle()); });
    auto size = [&shell](bool inner) {
        // Captures inner by value, since the parameter is gone when the command runs.
        return [&shell, inner](const CommandArgs&, Reply reply) {
            int w = 0, h = 0;
            shell.windowSize(inner, w, h);
            reply(PageJson{{"width", w}, {"height", h}});
        };
    };
    registry.add("window_inner_size", size(true));
    registry.add("window_outer_size", size(false));
    registry.add("window_scale_factor", [&shell](const CommandArgs&, Reply reply) { reply(shell.scaleFactor()); });
    // One handler shape serves the three bool queries; the member pointer picks which one is
    // called.
    auto flag = [&shell](bool (Shell::*query)() const) {
        return [&shell, query](const CommandArgs&, Reply reply) { reply((shell.*query)()); };
    };
    registry.add("window_is_maximized", flag(&Shell::isMaximized));
    registry.add("window_is_visible", flag(&Shell::isVisible));
    registry.add("window_is_focused", flag(&Shell::isFocused));
    // These replies never consult the shell.
    auto fixed = [](bool value) { return [value](const CommandArgs&, Reply reply) { reply(value); }; };
    registry.add("window_is_minimized", fixed(false));
    registry.add("window_is_fullscreen", fixed(false));
    registry.add("window_is_resizable", fixed(true));
}

}  // namespace folioray
