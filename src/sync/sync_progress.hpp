#pragma once
// "sync-progress": how far a synchronisation run has come.
#include <string_view>

#include "common/command_error.hpp"
#include "core/app_context.hpp"
#include "model/event_payloads.hpp"

namespace tovanel {

inline constexpr std::string_view kSyncProgressEvent = "sync-progress";

// Sends the event to the pages of every window; nothing is reported back.
void emit_sync_progress(AppContext& app, const ProgressEvent& event);

// The event of `phase` whose message is the JSON text of `message`.
void emit_sync_step(AppContext& app, std::string_view phase, std::uint32_t current,
                    std::uint32_t total, const CommandError& message);

}  // namespace tovanel
