#include "commands/own_commands.hpp"

#include <mutex>

#include <curl/curl.h>

#include "commands/credential_commands.hpp"
#include "commands/credential_store.hpp"
#include "commands/prompt_execution.hpp"
#include "core/task_queue.hpp"

namespace folioray {

namespace {

constexpr std::string_view kClosingMessage = "Folioray si sta chiudendo: comando non eseguito";

// What the handlers reach; they hold it weakly, so a call that arrives after
// the OwnCommands object is gone is refused instead of touching freed memory.
struct Core {
    Core(EventSink& events, Executor& executor, std::string apiUrl)
        : events(events), apiUrl(std::move(apiUrl)), store(makePlatformCredentialStore()),
          runs(executor, TaskQueue::never) {}

    EventSink& events;
    const std::string apiUrl;
    const std::unique_ptr<CredentialStore> store;
    TaskQueue runs;  // last: its tasks use the members above until it has stopped
};

class OwnCommandsImpl final : public OwnCommands {
public:
    explicit OwnCommandsImpl(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    ~OwnCommandsImpl() override { core_->runs.stop(); }

private:
    std::shared_ptr<Core> core_;
};

// The core, or the refusal every later call gets.
Result<std::shared_ptr<Core>> lockCore(const std::weak_ptr<Core>& weak) {
    if (auto core = weak.lock()) return core;
    return Error{std::string(kClosingMessage)};
}

void startPrompt(Core& core, const CommandArgs& args, Reply reply) {
    PromptRequest request{
        .executionId = args.get<std::string>("executionId"),
        .provider = args.get<std::string>("provider"),
        .model = args.get<std::string>("model"),
        .prompt = args.get<std::string>("prompt"),
        .options = args.get<PromptOptions>("options"),
    };
    // The task reaches the core only through its queue, which the core owns
    // and stops before the core goes away.
    core.runs.submit({}, [&core, request = std::move(request), reply = std::move(reply)](std::stop_token stop) {
        auto result = runPromptExecution(request, core.apiUrl, *core.store, core.events, stop);
        if (!stop.stop_requested()) reply(std::move(result));
    });
}

}  // namespace

std::unique_ptr<OwnCommands> registerOwnCommands(CommandRegistry& registry, EventSink& events, Executor& executor,
                                                 const OwnCommandsConfig& config) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    auto core = std::make_shared<Core>(events, executor, config.apiUrl);
    std::weak_ptr<Core> weak = core;

    registry.add("save_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        reply(saveApiKey(*core.value()->store, args.get<std::string>("provider"), SecretString(args.get<std::string>("key"))));
    });
    registry.add("has_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        reply(hasApiKey(*core.value()->store, args.get<std::string>("provider")));
    });
    registry.add("delete_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        reply(deleteApiKey(*core.value()->store, args.get<std::string>("provider")));
    });
    registry.add("run_prompt", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        startPrompt(*core.value(), args, std::move(reply));
    });

    return std::make_unique<OwnCommandsImpl>(std::move(core));
}

}  // namespace folioray
