/*
 * Copies the three views into an owned record, turns it into JSON text and hands that to the shell
 * for every listening page.
 */
#include "core/thumbnail_events.hpp"

#include <string>

#include "model/event_payloads.hpp"

namespace tovanel {

void emit_thumbnail_ready(AppContext& app, std::string_view photo_id, std::string_view group_id,
                          std::string_view thumbnail_path) {
  const ThumbnailReady event{std::string(photo_id), std::string(group_id),
                             std::string(thumbnail_path)};
  app.shell.emit_event(kThumbnailReadyEvent, thumbnail_ready_json(event));
}

}  // namespace tovanel
