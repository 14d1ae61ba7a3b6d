/*
 * Turns progress events into JSON and emits them through the app's shell; the step form goes
 * through the general one, so both use the same event name.
 */
#include "sync/sync_progress.hpp"

#include <string>

namespace tovanel {

void emit_sync_progress(AppContext& app, const ProgressEvent& event) {
  app.shell.emit_event(kSyncProgressEvent, sync_progress_json(event));
}

void emit_sync_step(AppContext& app, std::string_view phase, std::uint32_t current,
                    std::uint32_t total, const CommandError& message) {
  // The detail stays unset here; a caller that needs one fills a ProgressEvent itself and calls
  // emit_sync_progress.
  emit_sync_progress(app, ProgressEvent{.phase = std::string(phase),
                                        .current = current,
                                        .total = total,
                                        .message = command_error_to_json(message),
                                        .detail = std::nullopt});
}

}  // namespace tovanel
