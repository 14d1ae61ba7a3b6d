#pragma once
// The texts that tell one wallpaper run's selection, photo pool and monitor
// layout from another's. They are stored with the rotation and the render
// caches and compared byte for byte, so their form must never drift.
#include <string>
#include <vector>

#include "model/event_payloads.hpp"
#include "model/payload.hpp"

namespace tovanel {

// The ids trimmed, blanks dropped, sorted by bytes, each once, joined with "|".
std::string group_selection_key(const std::vector<std::string>& enabled_group_ids);

// One line per candidate: "<photoId>:<uploadedAt>:<localOriginalPath>", absent
// values empty, each line ending in a line feed.
std::string pool_signature_lines(const std::vector<PhotoItem>& candidates);

// SHA-256 in lower-case hex over "preserve-blur-v4\n" and the candidates' lines.
std::string photo_pool_signature(const std::vector<PhotoItem>& candidates);

// "<devicePath>:<logicalIndex>:<left>:<top>:<width>:<height>" per monitor.
std::vector<std::string> monitor_signature_parts(const std::vector<MonitorSummary>& monitors);

// The parts joined with "|"; not hashed.
std::string monitor_signature(const std::vector<MonitorSummary>& monitors);

}  // namespace tovanel
