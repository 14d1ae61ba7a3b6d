/*
 * Turns the autostart entry on unless it is on already or the user turned it off.
 * enable_startup_task wraps the work of enable_entry and turns anything thrown into an error text,
 * so callers get a failed result and no exception.
 */
#include "wallpaper/startup_task.hpp"

#include <exception>

namespace tovanel {

namespace {

Result<void, std::string> enable_entry(AutostartEntry& entry, std::ostream& errors) {
  const auto state = entry.state();
  if (!state) return std::unexpected(std::string("failed to read the autostart entry's state"));
  switch (*state) {
    case AutostartEntryState::enabled:
      return {};
    case AutostartEntryState::disabled_by_user:
      errors << "autostart entry left disabled by user/policy (state: "
             << autostart_state_text(*state) << ")\n";
      return {};
    case AutostartEntryState::absent:
      break;
  }
  if (!entry.enable()) return std::unexpected(std::string("failed to enable the autostart entry"));
  // A successful enable call is not taken as proof: the state is read again, and absent or
  // disabled_by_user at this point fails with that state in the text.
  const auto after = entry.state();
  if (!after) return std::unexpected(std::string("failed to enable the autostart entry"));
  if (*after != AutostartEntryState::enabled) {
    return std::unexpected(
        "autostart entry not enabled after request (state: " + autostart_state_text(*after) + ")");
  }
  return {};
}

}  // namespace

std::string autostart_state_text(AutostartEntryState state) {
  switch (state) {
    case AutostartEntryState::absent:
      return "absent";
    case AutostartEntryState::disabled_by_user:
      return "disabled_by_user";
    case AutostartEntryState::enabled:
      return "enabled";
  }
  // Reached when the value is none of the three above.
  return "unknown";
}

Result<void, std::string> enable_startup_task(AutostartEntry& entry, std::ostream& errors) {
  try {
    return enable_entry(entry, errors);
  } catch (const std::exception& error) {
    return std::unexpected(std::string("enabling the autostart entry threw: ") + error.what());
  } catch (...) {
    return std::unexpected(std::string("enabling the autostart entry threw"));
  }
}

}  // namespace tovanel
