#pragma once
// One synchronisation run: the user's groups and covers, the photo lists of
// the enabled groups, their thumbnails and full-size photos, published as an
// intermediate and a final state.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/bootstrap_payload.hpp"
#include "model/desktop_settings.hpp"

namespace tovanel {

// Copies of the groups whose id is one of the enabled ids, in the order of
// `groups`, each at most once.
std::vector<GroupSummary> filter_enabled_groups(const std::vector<GroupSummary>& groups,
                                                const DesktopSettings& settings);

struct SyncRunFailure {
  CommandError error;
  // The run's user, when the run got as far as knowing it.
  std::optional<std::string> user_id;
};

// Whether the in-memory state still belongs to the run's user: signed in,
// not the guest, with that user's id; any signed-in state when the user is
// not known. A run publishes into no other state.
bool state_belongs_to(const BootstrapPayload& state, const std::optional<std::string>& user_id);

// Blocks the calling worker for the whole run; the caller holds the
// wallpaper job lock. Ends by restarting the wallpaper schedule.
Result<BootstrapPayload, SyncRunFailure> run_photo_sync(AppContext& app);

}  // namespace tovanel
