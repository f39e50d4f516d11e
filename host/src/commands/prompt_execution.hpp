#pragma once

#include <stop_token>
#include <string>

#include "commands/credential_store.hpp"
#include "commands/request_body.hpp"
#include "commands/run_reports.hpp"
#include "core/result.hpp"

namespace folioray {

// Runs one prompt against the provider's Messages endpoint at `apiUrl` and
// streams the answer to `reports`: deltas, then exactly one done or error.
// Returns the call's result: success after done, the error's text after
// error. Once `stop` is requested the run is abandoned: it reports no end,
// and what it returns is not to be answered.
//
// Runs on a worker thread; blocks for the whole stream.
Result<void> runPromptExecution(const PromptInput& input, const std::string& apiUrl, CredentialStore& store,
                                RunReports& reports, std::stop_token stop);

}  // namespace folioray
