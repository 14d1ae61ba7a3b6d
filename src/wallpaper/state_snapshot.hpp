#pragma once
// The private copy of the in-memory state that wallpaper work reads, so that
// it never holds the state lock while it works, and the list of the photos a
// run left out.
#include <optional>
#include <string>
#include <vector>

#include "common/poisonable.hpp"
#include "model/bootstrap_payload.hpp"
#include "model/payload.hpp"

namespace tovanel {

// A deep copy, taken under the lock; the signed-out state when an earlier
// holder failed while holding it, so callers that need a user stop as if
// nobody were signed in.
BootstrapPayload read_state_snapshot(Poisonable<BootstrapPayload>& bootstrap);

// The file name of the photo's local original as it is shown (bytes that are
// not UTF-8 as U+FFFD), else its photo id.
std::string skipped_image_label(const PhotoItem& photo);

// Appends `label` unless the list has it already (compared byte for byte).
void add_skipped_image(std::vector<std::string>& skipped, std::string label);

}  // namespace tovanel
