#include "commands/prompt_execution.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <variant>

#include "commands/openai_stream_parser.hpp"
#include "commands/provider_request.hpp"
#include "commands/sse_stream_parser.hpp"
#include "commands/status_error_message.hpp"
#include "core/closing_refusal.hpp"

namespace folioray {

namespace {

// What the run's reader keeps while the answer arrives.
struct StreamReading {
    std::variant<SseStreamParser, OpenAiStreamParser> parser;
    SseStreamParser::FragmentHandler onFragment;
    std::string errorBody;
    std::optional<std::string> failure;  // provider error event or our own fault
};

bool isSuccessStatus(long status) { return status >= 200 && status <= 299; }

// Feeds a successful answer to the parser and keeps the start of any other.
HttpBodyReader streamReader(StreamReading& reading) {
    return [&reading](const HttpChunk& chunk) {
        if (!isSuccessStatus(chunk.status)) {
            if (reading.errorBody.size() < kErrorBodyLimit)
                reading.errorBody.append(chunk.bytes.substr(0, kErrorBodyLimit - reading.errorBody.size()));
            return true;
        }
        auto failure = std::visit([&](auto& parser) { return parser.feed(chunk.bytes, reading.onFragment); },
                                  reading.parser);
        if (failure) {
            reading.failure = std::move(failure);
            return false;  // the rest of the stream is not read
        }
        return true;
    };
}

class Execution {
public:
    Execution(const PromptInput& input, const std::string& apiUrl, CredentialStore& store, RunReports& reports,
              std::stop_token stop)
        : input_(input), apiUrl_(apiUrl), store_(store), reports_(reports), stop_(std::move(stop)),
          start_(std::chrono::steady_clock::now()) {}

    Result<void> run() {
        try {
            const StreamStats stats = stream();
            if (stop_.stop_requested()) return abandoned();
            const auto elapsed = std::chrono::steady_clock::now() - start_;
            const auto durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
            report([&] { reports_.done(executionStatsJson(stats, static_cast<std::uint64_t>(durationMs))); });
            return {};
        } catch (const RequestFailure& failure) {
            return fail(failure.message);
        } catch (const std::exception& e) {
            return fail(std::string("Errore interno: ") + e.what());
        }
    }

private:
    static Error abandoned() { return closingInterruption("Esecuzione interrotta"); }

    Result<void> fail(const std::string& message) {
        if (stop_.stop_requested()) return abandoned();
        report([&] { reports_.error(message); });
        return Error{message};
    }

    // Sending fails only when no page can receive the report; the run goes on.
    template <class Send>
    void report(Send send) noexcept {
        try {
            send();
        } catch (...) {
        }
    }

    StreamStats stream() {
        const ProviderTarget target = resolveProvider(input_.provider, input_.endpoint, apiUrl_, store_, stop_);
        if (stop_.stop_requested()) return {};
        HttpRequest request;
        request.method = "POST";
        request.headers = requestHeaders(target);
        StreamReading reading;
        if (target.protocol == ProviderProtocol::openAiCompatible) {
            request.url = chatCompletionsUrl(target.url);
            request.body = buildChatCompletionsBody(input_);
            reading.parser = OpenAiStreamParser();
        } else {
            request.url = target.url;
            request.body = buildRequestBody(input_);
        }
        reading.onFragment = [this](FragmentKind kind, std::string text) {
            if (stop_.stop_requested()) return;
            report([&] {
                if (kind == FragmentKind::thinking) reports_.thinking(std::move(text));
                else reports_.delta(std::move(text));
            });
        };

        // No limit on a slow answer but the user's idle limit.
        const HttpOutcome outcome = sharedHttpClient().perform(request, streamReader(reading), stop_);
        if (stop_.stop_requested()) return {};
        if (reading.failure) throw RequestFailure(*reading.failure);
        if (!outcome.ok()) throw RequestFailure(transferFailureMessage(target, outcome));
        if (!isSuccessStatus(outcome.status))
            throw RequestFailure(statusFailureMessage(target, outcome.status, reading.errorBody));
        // A tail without a line feed is not a complete event and is dropped.
        return std::visit([](const auto& parser) { return parser.stats(); }, reading.parser);
    }

    const PromptInput& input_;
    const std::string& apiUrl_;
    CredentialStore& store_;
    RunReports& reports_;
    std::stop_token stop_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

Result<void> runPromptExecution(const PromptInput& input, const std::string& apiUrl, CredentialStore& store,
                                RunReports& reports, std::stop_token stop) {
    return Execution(input, apiUrl, store, reports, std::move(stop)).run();
}

}  // namespace folioray
