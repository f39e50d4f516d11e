#include "commands/own_commands.hpp"

#include <mutex>
#include <stdexcept>

#include <curl/curl.h>

#include "commands/credential_commands.hpp"
#include "commands/credential_store.hpp"
#include "commands/prompt_execution.hpp"
#include "commands/worker_pool.hpp"

namespace folioray {

namespace {

constexpr std::string_view kClosingMessage = "Folioray si sta chiudendo: comando non eseguito";

// What the handlers reach; they hold it weakly, so a call that arrives after
// the OwnCommands object is gone is refused instead of touching freed memory.
struct Core {
    Core(EventSink& events, std::string apiUrl)
        : events(events), apiUrl(std::move(apiUrl)), store(makePlatformCredentialStore()) {}

    EventSink& events;
    const std::string apiUrl;
    const std::unique_ptr<CredentialStore> store;
    WorkerPool pool;  // last: its workers use the members above until joined
};

class OwnCommandsImpl final : public OwnCommands {
public:
    explicit OwnCommandsImpl(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    ~OwnCommandsImpl() override { core_->pool.shutdown(); }

private:
    std::shared_ptr<Core> core_;
};

std::shared_ptr<Core> lockOrRefuse(const std::weak_ptr<Core>& weak) {
    auto core = weak.lock();
    if (!core) throw std::runtime_error(std::string(kClosingMessage));
    return core;
}

PromptOptions readOptions(const CommandArgs& args) {
    try {
        return promptOptionsFromJson(args.object("options"));
    } catch (const std::invalid_argument& e) {
        args.fail("options", e.what());
    }
}

void startPrompt(const std::shared_ptr<Core>& core, const CommandArgs& args, Reply reply) {
    PromptRequest request{
        .executionId = args.string("executionId"),
        .provider = args.string("provider"),
        .model = args.string("model"),
        .prompt = args.string("prompt"),
        .options = readOptions(args),
    };
    // The task holds the core only through the pool, which the core owns and
    // joins before the core goes away.
    Core* raw = core.get();
    core->pool.submit([raw, request = std::move(request), reply = std::move(reply)](std::stop_token stop) {
        auto result = runPromptExecution(request, raw->apiUrl, *raw->store, raw->events, stop);
        if (result && !stop.stop_requested()) reply(std::move(*result));
    });
}

}  // namespace

std::unique_ptr<OwnCommands> registerOwnCommands(CommandRegistry& registry, EventSink& events,
                                                 const OwnCommandsConfig& config) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    auto core = std::make_shared<Core>(events, config.apiUrl);
    std::weak_ptr<Core> weak = core;

    registry.add("save_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockOrRefuse(weak);
        const std::string provider = args.string("provider");
        reply(saveApiKey(*core->store, provider, SecretString(args.string("key"))));
    });
    registry.add("has_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockOrRefuse(weak);
        reply(hasApiKey(*core->store, args.string("provider")));
    });
    registry.add("delete_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockOrRefuse(weak);
        reply(deleteApiKey(*core->store, args.string("provider")));
    });
    registry.add("run_prompt", [weak](const CommandArgs& args, Reply reply) {
        startPrompt(lockOrRefuse(weak), args, std::move(reply));
    });

    return std::make_unique<OwnCommandsImpl>(std::move(core));
}

}  // namespace folioray
