/*
 * Reduces an autostart desktop file to absent, enabled or disabled, passing read and parse
 * failures on as errors so that a broken file is not mistaken for a missing one.
 */
#include "platform/autostart_entry.hpp"

#include <string_view>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace fs = std::filesystem;

Result<std::optional<DesktopEntryLines>, std::string> load_desktop_entry_lines(
    const fs::path& file) {
  auto text = TRY(read_desktop_file(file));
  if (!text) return std::nullopt;
  auto lines = DesktopEntryLines::parse(*text);
  if (!lines) return std::unexpected(file.string() + ": " + lines.error());
  return std::move(*lines);
}

Result<AutostartEntryState, std::string> read_autostart_entry_state(const fs::path& entry) {
  auto lines = TRY(load_desktop_entry_lines(entry));
  if (!lines) return AutostartEntryState::absent;
  const auto flag = [&](std::string_view key) {
    const auto value = (lines)->value(key);
    return value ? desktop_boolean(*value) : std::nullopt;
  };
  // These compare optionals: a missing key gives nullopt, which equals neither true nor false, so
  // an entry with neither key counts as enabled.
  if (flag("Hidden") == true || flag("X-GNOME-Autostart-enabled") == false)
    return AutostartEntryState::disabled_by_user;
  return AutostartEntryState::enabled;
}

}  // namespace tovanel
