#include "plugins/updater/updater_plugin.hpp"

#include <exception>
#include <type_traits>

#include "commands/worker_pool.hpp"
#include "plugins/updater/update_error.hpp"

namespace folioray {

namespace {

using OrderedJson = nlohmann::ordered_json;

class OfferResource : public Resource {
public:
    explicit OfferResource(UpdateOffer offer) : offer(std::move(offer)) {}
    const UpdateOffer offer;
};

class PackageResource : public Resource {
public:
    explicit PackageResource(std::unique_ptr<VerifiedPackage> package) : package(std::move(package)) {}
    const std::unique_ptr<VerifiedPackage> package;
};

struct Core {
    Core(Bridge& bridge, std::unique_ptr<UpdateService> service) : bridge(bridge), service(std::move(service)) {}
    Bridge& bridge;
    const std::unique_ptr<UpdateService> service;
    WorkerPool pool;  // last: its workers use the members above until joined
};

class UpdaterPluginImpl final : public UpdaterPlugin {
public:
    explicit UpdaterPluginImpl(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    ~UpdaterPluginImpl() override { core_->pool.shutdown(); }

private:
    std::shared_ptr<Core> core_;
};

// A call that arrives while the app closes is refused instead of touching
// what is being torn down. Tasks may keep the raw pointer: the core joins its
// pool before it goes.
std::shared_ptr<Core> lockOrRefuse(const std::weak_ptr<Core>& weak) {
    auto core = weak.lock();
    if (!core) throw UpdateError("Folioray si sta chiudendo: comando non eseguito");
    return core;
}

// Runs `work` on a worker and answers with its result or its error text. A
// step ended by the app closing is not answered: nobody is left to hear it.
void runOnWorker(Core& core, Reply reply, std::function<OrderedJson(std::stop_token)> work) {
    core.pool.submit([reply = std::move(reply), work = std::move(work)](std::stop_token stop) {
        try {
            OrderedJson value = work(stop);
            if (!stop.stop_requested()) reply(CommandResult::ok(std::move(value)));
        } catch (const std::exception& e) {
            if (!stop.stop_requested()) reply(CommandResult::error(e.what()));
        }
    });
}

template <class T>
std::shared_ptr<T> resource(Core& core, const CommandArgs& args, std::string_view key) {
    const auto rid = args.unsignedInteger(key);
    auto found = core.bridge.resources().get<T>(static_cast<std::uint32_t>(rid));
    if (!found) {
        const char* what = std::is_same_v<T, OfferResource> ? "Aggiornamento" : "Pacchetto scaricato";
        throw UpdateError(std::string(what) + " sconosciuto o già chiuso (rid " + std::to_string(rid) + ")");
    }
    return found;
}

// The download events of the bridge's contract, on the page's channel.
DownloadObserver channelObserver(Channel channel) {
    return DownloadObserver{
        .started =
            [channel](std::optional<std::uint64_t> length) mutable {
                OrderedJson data = OrderedJson::object();
                if (length) data["contentLength"] = *length;
                channel.send(OrderedJson{{"event", "Started"}, {"data", std::move(data)}});
            },
        .chunk = [channel](std::size_t length) mutable {
            channel.send(OrderedJson{{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
        },
        .finished = [channel]() mutable { channel.send(OrderedJson{{"event", "Finished"}}); },
    };
}

OrderedJson describeOffer(const UpdateService& service, const UpdateOffer& offer, std::uint32_t rid) {
    const UpdateManifest& m = offer.manifest;
    return OrderedJson{
        {"rid", rid},
        {"currentVersion", service.config().currentVersion},
        {"version", m.version.toString()},
        {"date", m.pubDate ? OrderedJson(*m.pubDate) : OrderedJson(nullptr)},
        {"body", m.notes},
        {"rawJson", m.raw},
    };
}

}  // namespace

std::unique_ptr<UpdaterPlugin> registerUpdaterPlugin(CommandRegistry& registry, Bridge& bridge,
                                                     std::unique_ptr<UpdateService> service) {
    auto core = std::make_shared<Core>(bridge, std::move(service));
    std::weak_ptr<Core> weak = core;

    registry.add("updater_check", [weak](const CommandArgs&, Reply reply) {
        Core* raw = lockOrRefuse(weak).get();
        runOnWorker(*raw, std::move(reply), [raw](std::stop_token stop) -> OrderedJson {
            auto offer = raw->service->check(stop);
            if (!offer) return nullptr;
            auto shared = std::make_shared<OfferResource>(std::move(*offer));
            const std::uint32_t rid = raw->bridge.resources().add(shared);
            return describeOffer(*raw->service, shared->offer, rid);
        });
    });

    registry.add("updater_download", [weak](const CommandArgs& args, Reply reply) {
        Core* raw = lockOrRefuse(weak).get();
        auto offer = resource<OfferResource>(*raw, args, "rid");
        DownloadObserver observer = channelObserver(raw->bridge.channelArg(args, "onEvent"));
        runOnWorker(*raw, std::move(reply), [raw, offer, observer](std::stop_token stop) -> OrderedJson {
            auto package = std::make_shared<PackageResource>(raw->service->download(offer->offer, observer, stop));
            return raw->bridge.resources().add(package);
        });
    });

    registry.add("updater_install", [weak](const CommandArgs& args, Reply reply) {
        Core* raw = lockOrRefuse(weak).get();
        auto offer = resource<OfferResource>(*raw, args, "updateRid");
        auto package = resource<PackageResource>(*raw, args, "bytesRid");
        if (package->package->version() != offer->offer.manifest.version)
            throw UpdateError("Il pacchetto scaricato è la versione " + package->package->version().toString() +
                              ", non la " + offer->offer.manifest.version.toString() + " di questo aggiornamento");
        runOnWorker(*raw, std::move(reply), [raw, package](std::stop_token) -> OrderedJson {
            raw->service->install(*package->package);
            return nullptr;
        });
    });

    registry.add("updater_download_and_install", [weak](const CommandArgs& args, Reply reply) {
        Core* raw = lockOrRefuse(weak).get();
        auto offer = resource<OfferResource>(*raw, args, "rid");
        DownloadObserver observer = channelObserver(raw->bridge.channelArg(args, "onEvent"));
        runOnWorker(*raw, std::move(reply), [raw, offer, observer](std::stop_token stop) -> OrderedJson {
            auto package = raw->service->download(offer->offer, observer, stop);
            raw->service->install(*package);
            return nullptr;
        });
    });

    return std::make_unique<UpdaterPluginImpl>(std::move(core));
}

}  // namespace folioray
