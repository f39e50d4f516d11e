#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/command_value.hpp"

namespace folioray {

// How an answer travels to the page's promise: {"ok":true,"value":…},
// {"ok":true,"value":null,"bytes":"<base64>"} or {"ok":false,"error":"…"}.
PageJson replyEnvelope(const CommandResult& result);

// The script that hands a batch of callback and channel messages to the
// page's bridge runtime.
std::string deliveryScript(const PageJson& batch);

// JSON text for the page. Invalid UTF-8 (a file name can hold any bytes) is
// replaced rather than refused.
std::string pageJsonText(const PageJson& value);

std::string base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace folioray
