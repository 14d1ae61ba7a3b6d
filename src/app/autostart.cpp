/*
 * Turns on starting at login by one of two routes: a packaged run calls its startup task, and
 * another run writes or updates its desktop entry. Both report failure as false plus a line on the
 * error stream.
 */
#include "app/autostart.hpp"

#include <optional>
#include <string_view>
#include <system_error>

#include "platform/desktop_entry.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

namespace fs = std::filesystem;

fs::path XdgAutostart::entry_file() const {
  // The name is put together inside the path: GCC 12 warns, wrongly, of bounds
  // overrun when a concatenated string temporary is moved into a path (-O2).
  fs::path file = xdg_config_home(env_) / "autostart" / kAppIdentifier;
  // Appended, because replace_extension would take the last dotted part of an identifier for an
  // extension and replace it.
  file += ".desktop";
  return file;
}

Result<void, std::string> XdgAutostart::enable() {
  DesktopEntry entry;
  entry.name = "Tovanel Desktop";
  entry.exec = {executable_.string()};
  entry.comment = "Tovanel Desktop";
  entry.autostart = true;
  const fs::path file = entry_file();
  auto existing = load_desktop_entry_lines(file);
  if (!existing) {
    errors_ << "autostart entry unreadable, written anew: " << existing.error() << '\n';
  }
  // Two levels: an error means the file could not be read, an empty optional that there are no
  // lines to keep. Either way a whole new entry is written.
  if (!existing || !*existing) return write_desktop_entry(file, entry);
  auto& lines = **existing;
  lines.set("Type", "Application");
  lines.set("Name", escape_desktop_value(entry.name));
  lines.set("Comment", escape_desktop_value(entry.comment));
  lines.set("Exec", desktop_exec_value(entry.exec));
  return replace_desktop_file(file, lines.text());
}

bool enable_autostart(const AutostartDeps& deps) {
  if (deps.package.has_identity()) {
    // An unset function counts as a failure, since calling an empty std::function throws.
    auto enabled = deps.enable_startup_task ? deps.enable_startup_task()
                                            : std::unexpected(std::string("no startup task"));
    if (!enabled) {
      deps.errors << "startup task enable failed: " << enabled.error() << '\n';
      return false;
    }
    return true;
  }
  if (auto enabled = deps.autostart.enable(); !enabled) {
    deps.errors << "autostart enable failed: " << enabled.error() << '\n';
    return false;
  }
  return true;
}

}  // namespace tovanel
