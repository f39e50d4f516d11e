#include "plugins/updater/updater_plugin.hpp"

#include <list>
#include <mutex>
#include <type_traits>

#include "core/closing_refusal.hpp"
#include "core/task_queue.hpp"

namespace folioray {

namespace {

// A queued download shares ownership of this object, so the page may close the rid meanwhile
// without pulling the manifest from under the worker.
class OfferResource : public Resource {
public:
    explicit OfferResource(UpdateOffer offer) : offer(std::move(offer)) {}
    const UpdateOffer offer;
};

// Owns the downloaded package. The table and a running install share this object, so closing the
// rid during an install leaves the package in place until that step ends.
class PackageResource : public Resource {
public:
    explicit PackageResource(std::unique_ptr<VerifiedPackage> package) : package(std::move(package)) {}
    const std::unique_ptr<VerifiedPackage> package;
};

constexpr std::string_view kDownloadCancelled = "Download dell'aggiornamento annullato";

// One download of an offer, which the page may cancel until its package is
// taken (installed, or kept as a resource).
class DownloadJob {
public:
    explicit DownloadJob(std::uint32_t offerRid) : offerRid(offerRid) {}
    const std::uint32_t offerRid;

    std::stop_token token() const { return stop_.get_token(); }
    // Any thread. Ends the transfer; the app closing does too, without
    // counting as a cancel.
    void stopTransfer() { stop_.request_stop(); }
    // Main thread. False once the package was taken: too late to cancel.
    bool cancel() {
        std::lock_guard lock(mutex_);
        if (taken_) return false;
        cancelled_ = true;
        stop_.request_stop();
        return true;
    }
    // Worker thread. False when a cancel came first.
    bool take() {
        std::lock_guard lock(mutex_);
        if (cancelled_) return false;
        taken_ = true;
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::stop_source stop_;
    bool cancelled_ = false;
    bool taken_ = false;
};

// What the handlers reach; they hold it weakly, so a call that arrives while
// the app closes is refused instead of touching what is being torn down.
struct UpdaterState {
    UpdaterState(PluginHost& host, Bridge& channels, UpdaterConfig config, std::unique_ptr<PackageInstaller> installer)
        : resources(host.resources), channels(channels), service(std::move(config), std::move(installer)),
          steps(host.executor, TaskQueue::never) {}

    std::shared_ptr<DownloadJob> beginDownload(std::uint32_t offerRid) {
        auto job = std::make_shared<DownloadJob>(offerRid);
        std::lock_guard lock(jobsMutex);
        jobs.push_back(job);
        return job;
    }
    void endDownload(const std::shared_ptr<DownloadJob>& job) {
        std::lock_guard lock(jobsMutex);
        jobs.remove(job);
    }
    // True when a download of the offer will end as cancelled.
    bool cancelDownloads(std::uint32_t offerRid) {
        std::lock_guard lock(jobsMutex);
        bool cancelled = false;
        for (const auto& job : jobs)
            if (job->offerRid == offerRid) cancelled = job->cancel() || cancelled;
        return cancelled;
    }

    ResourceTable& resources;
    Bridge& channels;
    const UpdateService service;
    std::mutex jobsMutex;
    std::list<std::shared_ptr<DownloadJob>> jobs;
    // Last: its tasks use the members above until it has stopped.
    TaskQueue steps;  // checks, downloads and installs, side by side
};

class UpdaterPlugin final : public Plugin {
public:
    explicit UpdaterPlugin(std::shared_ptr<UpdaterState> state) : state_(std::move(state)) {}
    // A download in progress ends; the package it was writing is removed.
    ~UpdaterPlugin() override { state_->steps.stop(); }

    std::weak_ptr<UpdaterState> state() const { return state_; }

private:
    // The one lasting owner of the state: a handler locks it just for one call. The destructor
    // still stops the queue by hand, since such a handler could hold the state a little longer
    // than the plugin lives.
    std::shared_ptr<UpdaterState> state_;
};

// Runs `step` on the worker pool and answers with its result. A step ended
// by the app closing is not answered: nobody is left to hear it. The step may
// keep a raw pointer to the state: the plugin stops the queue before the
// state goes. False when the queue refused it.
bool runStep(UpdaterState& state, Reply reply, std::function<CommandResult(std::stop_token)> step) {
    auto task = [reply, step = std::move(step)](std::stop_token stop) {
        const Reply unlessStopped = [&](CommandResult result) {
            if (!stop.stop_requested()) reply(std::move(result));
        };
        replyWith(unlessStopped, [&] { return step(stop); });
    };
    if (state.steps.submit({}, std::move(task))) return true;
    reply(closingRefusal());
    return false;
}

template <class T>
Result<std::shared_ptr<T>> resource(UpdaterState& state, const CommandArgs& args, std::string_view key) {
    const auto rid = args.get<std::uint32_t>(key);
    if (auto found = state.resources.get<T>(rid)) return found;
    const char* what = std::is_same_v<T, OfferResource> ? "Aggiornamento" : "Pacchetto scaricato";
    return Error{std::string(what) + " sconosciuto o già chiuso (rid " + std::to_string(rid) + ")"};
}

// The download events of the bridge's contract, on the page's channel.
DownloadObserver channelObserver(Channel channel) {
    return DownloadObserver{
        .started =
            [channel](std::optional<std::uint64_t> length) mutable {
                PageJson data = PageJson::object();
                // Without a known length the key is left out, and `data` goes out as an empty
                // object.
                if (length) data["contentLength"] = *length;
                channel.send(PageJson{{"event", "Started"}, {"data", std::move(data)}});
            },
        .chunk = [channel](std::size_t length) mutable {
            channel.send(PageJson{{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
        },
        .finished = [channel]() mutable { channel.send(PageJson{{"event", "Finished"}}); },
    };
}

PageJson describeOffer(const UpdateService& service, const UpdateOffer& offer, std::uint32_t rid) {
    const UpdateManifest& m = offer.manifest;
    // A manifest without a publication date sends `date` as null, so the page finds the same keys
    // either way.
    return PageJson{
        {"rid", rid},
        {"currentVersion", service.config().currentVersion},
        {"version", m.version.toString()},
        {"date", m.pubDate ? PageJson(*m.pubDate) : PageJson(nullptr)},
        {"body", m.notes},
        {"rawJson", m.raw},
    };
}

// A command whose handler gets the state, or is refused once the plugin has gone.
void addCommand(CommandRegistry& commands, const std::weak_ptr<UpdaterState>& weak, std::string name,
                std::function<void(UpdaterState&, const CommandArgs&, Reply)> handler) {
    commands.add(std::move(name), [weak, handler = std::move(handler)](const CommandArgs& args, Reply reply) {
        auto state = weak.lock();
        if (!state) return reply(closingRefusal());
        handler(*state, args, std::move(reply));
    });
}

// A command that downloads the offer `rid` names on the worker pool,
// reporting on the page's `onEvent` channel, and then does `next` with the
// checked package there.
using AfterDownload = std::function<CommandResult(UpdaterState&, std::unique_ptr<VerifiedPackage>)>;
void addDownloadCommand(CommandRegistry& commands, const std::weak_ptr<UpdaterState>& weak, std::string name,
                        AfterDownload next) {
    addCommand(commands, weak, std::move(name),
               [next = std::move(next)](UpdaterState& s, const CommandArgs& args, Reply reply) {
                   const auto rid = args.get<std::uint32_t>("rid");
                   auto offer = resource<OfferResource>(s, args, "rid");
                   if (!offer) return reply(Error{offer.error()});
                   DownloadObserver observer = channelObserver(s.channels.channelArg(args, "onEvent"));
                   // Known before the step starts, so that a cancel right away finds it.
                   auto job = s.beginDownload(rid);
                   const bool submitted = runStep(s, std::move(reply),
                           [raw = &s, offer = offer.value(), observer, next, job](std::stop_token closing) -> CommandResult {
                               struct Ending {
                                   UpdaterState& state;
                                   const std::shared_ptr<DownloadJob>& job;
                                   ~Ending() { state.endDownload(job); }
                               } ending{*raw, job};
                               std::stop_callback onClosing(closing, [&job] { job->stopTransfer(); });
                               auto package = raw->service.download(offer->offer, observer, job->token());
                               // After a cancel the download is cancelled however the transfer
                               // ended; a whole package goes too, with its file.
                               if (!job->take()) return Error{std::string(kDownloadCancelled)};
                               if (!package) return Error{package.error()};
                               return next(*raw, std::move(package).value());
                           });
                   if (!submitted) s.endDownload(job);
               });
}

}  // namespace

std::unique_ptr<Plugin> registerUpdaterPlugin(PluginHost& host, Bridge& channels, UpdaterConfig config,
                                              std::unique_ptr<PackageInstaller> installer) {
    auto plugin = std::make_unique<UpdaterPlugin>(
        std::make_shared<UpdaterState>(host, channels, std::move(config), std::move(installer)));
    const auto state = plugin->state();

    addCommand(host.commands, state, "updater_check", [](UpdaterState& s, const CommandArgs&, Reply reply) {
        runStep(s, std::move(reply), [raw = &s](std::stop_token stop) -> CommandResult {
            auto offer = raw->service.check(stop);
            if (!offer) return Error{offer.error()};
            if (!offer.value()) return nullptr;
            auto shared = std::make_shared<OfferResource>(std::move(*offer.value()));
            const std::uint32_t rid = raw->resources.add(shared);
            return describeOffer(raw->service, shared->offer, rid);
        });
    });

    addDownloadCommand(host.commands, state, "updater_download",
                       [](UpdaterState& s, std::unique_ptr<VerifiedPackage> package) -> CommandResult {
                           return s.resources.add(std::make_shared<PackageResource>(std::move(package)));
                       });

    addCommand(host.commands, state, "updater_install", [](UpdaterState& s, const CommandArgs& args, Reply reply) {
        auto offer = resource<OfferResource>(s, args, "updateRid");
        if (!offer) return reply(Error{offer.error()});
        auto package = resource<PackageResource>(s, args, "bytesRid");
        if (!package) return reply(Error{package.error()});
        const SemanticVersion& offered = offer.value()->offer.manifest.version;
        const SemanticVersion& downloaded = package.value()->package->version();
        if (downloaded != offered)
            return reply(Error{"Il pacchetto scaricato è la versione " + downloaded.toString() + ", non la " +
                               offered.toString() + " di questo aggiornamento"});
        runStep(s, std::move(reply), [raw = &s, package = package.value()](std::stop_token) -> CommandResult {
            return raw->service.install(*package->package);
        });
    });

    // Answers whether a download of the offer `rid` will end as cancelled:
    // false when none runs or its package already went to the installer.
    addCommand(host.commands, state, "updater_cancel", [](UpdaterState& s, const CommandArgs& args, Reply reply) {
        reply(s.cancelDownloads(args.get<std::uint32_t>("rid")));
    });

    addDownloadCommand(host.commands, state, "updater_download_and_install",
                       [](UpdaterState& s, std::unique_ptr<VerifiedPackage> package) -> CommandResult {
                           return s.service.install(*package);
                       });

    return plugin;
}

}  // namespace folioray
