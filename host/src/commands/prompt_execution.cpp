#include "commands/prompt_execution.hpp"

#include <chrono>
#include <exception>
#include <memory>

#include <curl/curl.h>

#include "commands/provider_request.hpp"
#include "commands/sse_stream_parser.hpp"
#include "commands/status_error_message.hpp"

namespace folioray {

namespace {

// State shared with libcurl's callbacks for one transfer.
struct Transfer {
    CURL* handle = nullptr;
    std::stop_token stop;
    SseStreamParser parser;
    SseStreamParser::FragmentHandler onFragment;
    long status = 0;
    bool headersDone = false;
    std::string errorBody;
    std::optional<std::string> failure;  // provider error event or our own fault

    bool isSuccessStatus() const { return status >= 200 && status <= 299; }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) {
            t.status = code;
            t.headersDone = true;
        }
    }
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (length == 0) return 0;
    if (t.stop.stop_requested()) return CURL_WRITEFUNC_ERROR;
    try {
        if (t.status == 0) curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &t.status);
        if (!t.isSuccessStatus()) {
            if (t.errorBody.size() < kErrorBodyLimit)
                t.errorBody.append(data, std::min(length, kErrorBodyLimit - t.errorBody.size()));
            return length;
        }
        if (auto failure = t.parser.feed(std::string_view(data, length), t.onFragment)) {
            t.failure = std::move(failure);
            return CURL_WRITEFUNC_ERROR;  // the rest of the stream is not read
        }
        return length;
    } catch (const std::exception& e) {
        t.failure = std::string("Errore interno: ") + e.what();
    } catch (...) {
        t.failure = "Errore interno";
    }
    return CURL_WRITEFUNC_ERROR;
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
    static Error abandoned() { return Error{"Esecuzione interrotta: Folioray si sta chiudendo"}; }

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
        requireSupportedProvider(input_.provider);
        const SecretString key = readApiKey(store_, stop_);
        if (stop_.stop_requested()) return {};
        const std::string body = buildRequestBody(input_);
        const HeaderList headers = providerHeaders(key);
        Transfer transfer;
        transfer.stop = stop_;
        transfer.onFragment = [this](FragmentKind kind, std::string text) {
            if (stop_.stop_requested()) return;
            report([&] {
                if (kind == FragmentKind::thinking) reports_.thinking(std::move(text));
                else reports_.delta(std::move(text));
            });
        };
        char errorText[CURL_ERROR_SIZE] = {};

        // Declared after everything it points to, so it is cleaned up first.
        const EasyHandle handle = providerPost(apiUrl_, body, headers, errorText, &transfer.stop);
        CURL* h = handle.get();
        transfer.handle = h;
        // Finds a peer that vanished without closing; no limit on a slow answer.
        setOption(h, CURLOPT_TCP_KEEPALIVE, 1L);
        setOption(h, CURLOPT_HEADERFUNCTION, onHeader);
        setOption(h, CURLOPT_HEADERDATA, &transfer);
        setOption(h, CURLOPT_WRITEFUNCTION, onBody);
        setOption(h, CURLOPT_WRITEDATA, &transfer);

        const CURLcode code = curl_easy_perform(h);
        if (stop_.stop_requested()) return {};
        if (transfer.failure) throw RequestFailure(*transfer.failure);
        if (code != CURLE_OK)
            throw RequestFailure(transferFailureMessage(code, errorText, transfer.headersDone, transfer.status));
        if (transfer.status == 0) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.status);
        if (!transfer.isSuccessStatus()) throw RequestFailure(statusErrorMessage(transfer.status, transfer.errorBody));
        // A tail without a line feed is not a complete event and is dropped.
        return transfer.parser.stats();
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
