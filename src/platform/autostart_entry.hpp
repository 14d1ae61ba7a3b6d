#pragma once
// The login program's autostart entry as the rest of the program sees it: turn
// it on, and read whether it is on, off, or turned off by the desktop's session
// settings.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/desktop_entry.hpp"

namespace tovanel {

// The shell's autostart service.
class AutostartService {
 public:
  virtual ~AutostartService() = default;
  virtual Result<void, std::string> enable() = 0;
};

enum class AutostartEntryState {
  absent,
  enabled,
  // The desktop's session settings turned it off: Hidden=true or
  // X-GNOME-Autostart-enabled=false.
  disabled_by_user,
};

// An autostart entry that can also say what state it is in.
class AutostartEntry : public AutostartService {
 public:
  virtual Result<AutostartEntryState, std::string> state() const = 0;
};

// The entry's lines; none when there is no file. Fails when the file exists
// but cannot be read as a desktop entry.
Result<std::optional<DesktopEntryLines>, std::string> load_desktop_entry_lines(
    const std::filesystem::path& file);

// Fails when the entry exists but cannot be read as a desktop entry.
Result<AutostartEntryState, std::string> read_autostart_entry_state(
    const std::filesystem::path& entry);

}  // namespace tovanel
