#include "commands/own_commands.hpp"

#include <map>
#include <mutex>

#include "commands/credential_commands.hpp"
#include "commands/credential_store.hpp"
#include "commands/model_list.hpp"
#include "commands/network_commands.hpp"
#include "commands/prompt_execution.hpp"
#include "core/closing_refusal.hpp"
#include "core/http_client.hpp"
#include "core/task_queue.hpp"

namespace folioray {

namespace {

// What the handlers reach; they hold it weakly, so a call that arrives after
// the OwnCommands object is gone is refused instead of touching freed memory.
struct Core {
    Core(EventSink& events, ChannelOpener& channels, Executor& executor, const OwnCommandsConfig& config)
        : events(events), channels(channels), apiUrl(config.apiUrl), countLimits(config.countLimits),
          listLimits(config.listLimits),
          store(makePlatformCredentialStore()), keyring(executor, TaskQueue::always),
          runs(executor, TaskQueue::never) {}

    EventSink& events;
    ChannelOpener& channels;
    const std::string apiUrl;
    const TokenCountLimits countLimits;
    const ShortCallLimits listLimits;
    const std::unique_ptr<CredentialStore> store;
    // Executions the user may still stop, by identifier.
    std::mutex activeMutex;
    std::map<std::string, std::shared_ptr<StoppableReports>> active;
    // Last: their tasks use the members above until they have finished.
    TaskQueue keyring;  // one D-Bus call after the other, in the page's order
    TaskQueue runs;     // prompt executions, token counts and model lists, side by side
};

class OwnCommandsImpl final : public OwnCommands {
public:
    explicit OwnCommandsImpl(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    ~OwnCommandsImpl() override {
        sharedHttpClient().setProxyPasswordSource(nullptr);
        core_->runs.stop();
        // A key the user saved just before closing is still stored.
        core_->keyring.drain();
    }

private:
    std::shared_ptr<Core> core_;
};

// The core, or the refusal every later call gets.
Result<std::shared_ptr<Core>> lockCore(const std::weak_ptr<Core>& weak) {
    if (auto core = weak.lock()) return core;
    return closingRefusal();
}

// Runs one credential command on the keyring queue and answers from there.
template <class Call>
void inKeyring(Core& core, const Reply& reply, Call call) {
    core.keyring.submit({"keyring"}, [&core, reply, call = std::move(call)](std::stop_token) mutable {
        replyWith(reply, [&]() -> CommandResult { return call(*core.store); });
    });
}

constexpr std::string_view kStoppedMessage = "Esecuzione interrotta.";

PromptInput promptInputArgs(const CommandArgs& args) {
    PromptInput input{
        .provider = args.get<std::string>("provider"),
        .model = args.get<std::string>("model"),
        .prompt = {},
        .options = args.get<PromptOptions>("options"),
        .messages = args.optional<Conversation>("messages"),
        .endpoint = args.optional<ProviderEndpoint>("endpoint"),
    };
    // A conversation carries its own last prompt.
    if (!input.messages) input.prompt = args.get<std::string>("prompt");
    return input;
}

void startPrompt(Core& core, const CommandArgs& args, Reply reply) {
    auto executionId = args.get<std::string>("executionId");
    PromptInput input = promptInputArgs(args);
    std::unique_ptr<RunReports> reports;
    if (args.optional<PageJson>("onEvent"))
        reports = std::make_unique<ChannelReports>(core.channels.openChannel(args, "onEvent"));
    else
        reports = std::make_unique<EventReports>(core.events, executionId);
    // Stopped by the user (cancel_prompt) or by the app closing (the queue).
    auto run = std::make_shared<StoppableReports>(std::move(reports));
    {
        std::lock_guard lock(core.activeMutex);
        core.active[executionId] = run;
    }
    // The task reaches the core only through its queue, which the core owns
    // and stops before the core goes away.
    core.runs.submit({}, [&core, run, executionId = std::move(executionId), input = std::move(input),
                          reply = std::move(reply)](std::stop_token closing) {
        std::stop_callback onClosing(closing, [run] { run->stop(); });
        auto result = runPromptExecution(input, core.apiUrl, *core.store, *run, run->token());
        {
            std::lock_guard lock(core.activeMutex);
            if (auto it = core.active.find(executionId); it != core.active.end() && it->second == run)
                core.active.erase(it);
        }
        if (closing.stop_requested()) return;
        // A stopped run reports no more; its call still settles.
        if (run->stopped()) return reply(Error{std::string(kStoppedMessage)});
        reply(std::move(result));
    });
}

void startCount(Core& core, PromptInput input, Reply reply) {
    core.runs.submit({}, [&core, input = std::move(input), reply = std::move(reply)](std::stop_token closing) {
        auto tokens = countPromptTokens(input, core.apiUrl, *core.store, core.countLimits, closing);
        if (closing.stop_requested()) return;
        if (!tokens) return reply(Error{tokens.error()});
        reply(PageJson{{"inputTokens", tokens.value()}});
    });
}

void startModelList(Core& core, std::string provider, std::optional<ProviderEndpoint> endpoint, Reply reply) {
    core.runs.submit({}, [&core, provider = std::move(provider), endpoint = std::move(endpoint),
                          reply = std::move(reply)](std::stop_token closing) {
        auto models = listProviderModels(provider, endpoint, core.apiUrl, *core.store, core.listLimits, closing);
        if (closing.stop_requested()) return;
        if (!models) return reply(Error{models.error()});
        reply(modelListJson(models.value()));
    });
}

// Ends the transfer of a running execution at once: no report follows. An
// execution that has already ended (or never existed) is left as it is.
void cancelPrompt(Core& core, const std::string& executionId) {
    std::lock_guard lock(core.activeMutex);
    if (auto it = core.active.find(executionId); it != core.active.end()) it->second->stop();
}

}  // namespace

std::unique_ptr<OwnCommands> registerOwnCommands(CommandRegistry& registry, EventSink& events,
                                                 ChannelOpener& channels, Executor& executor,
                                                 const OwnCommandsConfig& config) {
    auto core = std::make_shared<Core>(events, channels, executor, config);
    std::weak_ptr<Core> weak = core;

    // Secret Service calls go over D-Bus and may wait on an unlock prompt:
    // they run on the worker pool and answer from there.
    registry.add("save_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        auto provider = args.get<std::string>("provider");
        auto key = std::make_shared<SecretString>(args.get<std::string>("key"));
        auto baseUrl = args.optional<std::string>("baseUrl");
        inKeyring(*core.value(), reply,
                  [provider = std::move(provider), key, baseUrl = std::move(baseUrl)](CredentialStore& store) {
                      return saveApiKey(store, provider, std::move(*key), baseUrl);
                  });
    });
    registry.add("has_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        inKeyring(*core.value(), reply, [provider = args.get<std::string>("provider")](CredentialStore& store) {
            return hasApiKey(store, provider);
        });
    });
    registry.add("delete_api_key", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        inKeyring(*core.value(), reply, [provider = args.get<std::string>("provider")](CredentialStore& store) {
            return deleteApiKey(store, provider);
        });
    });
    registry.add("run_prompt", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        startPrompt(*core.value(), args, std::move(reply));
    });
    registry.add("count_tokens", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        startCount(*core.value(), promptInputArgs(args), std::move(reply));
    });
    registry.add("list_models", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        startModelList(*core.value(), args.get<std::string>("provider"), args.optional<ProviderEndpoint>("endpoint"),
                       std::move(reply));
    });
    registry.add("save_proxy_password", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        auto password = std::make_shared<SecretString>(args.get<std::string>("password"));
        inKeyring(*core.value(), reply,
                  [password](CredentialStore& store) { return saveProxyPassword(store, std::move(*password)); });
    });
    registry.add("delete_proxy_password", [weak](const CommandArgs&, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        inKeyring(*core.value(), reply, [](CredentialStore& store) { return deleteProxyPassword(store); });
    });
    registerNetworkCommands(registry);
    registry.add("cancel_prompt", [weak](const CommandArgs& args, Reply reply) {
        auto core = lockCore(weak);
        if (!core) return reply(Error{core.error()});
        cancelPrompt(*core.value(), args.get<std::string>("executionId"));
        reply(nullptr);
    });

    // Every transfer that goes through a proxy naming a user reads its
    // password here, on the transfer's thread, while the commands exist.
    sharedHttpClient().setProxyPasswordSource(std::make_shared<const ProxyPasswordSource>(
        [weak](std::stop_token stop) -> std::optional<SecretString> {
            auto core = weak.lock();
            if (!core) return std::nullopt;
            auto password = readProxyPassword(*core->store, stop);
            if (!password) return std::nullopt;
            return std::move(password).value();
        }));
    return std::make_unique<OwnCommandsImpl>(std::move(core));
}

}  // namespace folioray
