/*
 * Keeps the latest open request until the page collects it. arrive stores the path and signals the
 * page; the command empties the slot, and a worker resolves the path, offers its folder to the
 * scope and replies.
 */
#include "app/open_requests.hpp"

#include <mutex>
#include <optional>

#include "app/open_target.hpp"
#include "core/closing_refusal.hpp"

namespace folioray {

// Queued work can keep this alive after OpenRequests is gone, so the sink, executor and scope held
// by reference must outlive that work too.
struct OpenRequests::State {
    State(EventSink& e, Executor& x, FsScope& s) : events(e), executor(x), scope(s) {}
    EventSink& events;
    Executor& executor;
    FsScope& scope;
    std::mutex mutex;
    std::optional<std::string> pending;
};

OpenRequests::OpenRequests(CommandRegistry& registry, EventSink& events, Executor& executor, FsScope& scope)
    : state_(std::make_shared<State>(events, executor, scope)) {
    registry.add("app_take_open_request", [weak = std::weak_ptr<State>(state_)](const CommandArgs&, Reply reply) {
        auto state = weak.lock();
        if (!state) return reply(PageJson(nullptr));
        std::optional<std::string> path;
        {
            std::lock_guard lock(state->mutex);
            // Reading and clearing under one lock hands each request out at most once.
            path.swap(state->pending);
        }
        if (!path) return reply(PageJson(nullptr));
        // Looking at the disk may wait (a network mount): off the main thread.
        const bool queued = state->executor.submit([state, path = *path, reply](std::stop_token) {
            replyWith(reply, [&]() -> CommandResult {
                auto target = resolveOpenTarget(path);
                // A path that cannot be opened is a normal answer with an "error" key, not a
                // failed command.
                if (!target) return PageJson{{"error", target.error()}};
                state->scope.offerVault(target.value().vault);
                return openTargetJson(target.value());
            });
        });
        // A job that was not queued will never reply, so the refusal is sent from here.
        if (!queued) reply(Error{std::string(kAppClosing)});
    });
}

void OpenRequests::arrive(std::string path) {
    {
        std::lock_guard lock(state_->mutex);
        state_->pending = std::move(path);
    }
    // Sent after the path is stored, so a page that reacts at once finds it.
    state_->events.emit(kEvent, PageJson(nullptr));
}

}  // namespace folioray
