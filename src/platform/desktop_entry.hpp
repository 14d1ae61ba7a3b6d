#pragma once
// Writing freedesktop.org desktop entries: autostart and desktop shortcuts.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/environment.hpp"

namespace tovanel {

// One argument of an Exec= line: quoted when it holds a reserved character,
// with ", `, $ and \ escaped inside the quotes and % doubled.
std::string quote_exec_argument(std::string_view argument);

// A value for a desktop entry's string key: \, line breaks and tabs escaped.
std::string escape_desktop_value(std::string_view value);

struct DesktopEntry {
  std::string name;
  std::vector<std::string> exec;  // program and its arguments
  std::string icon;               // empty: none
  std::string comment;            // empty: none
  bool autostart = false;
};

std::string render_desktop_entry(const DesktopEntry& entry);

// Writes the file through a temporary file and a rename, mode 0644.
std::expected<void, std::string> write_desktop_entry(const std::filesystem::path& file,
                                                     const DesktopEntry& entry);

// $XDG_CONFIG_HOME, else $HOME/.config.
std::filesystem::path xdg_config_home(const Environment& env);

// XDG_DESKTOP_DIR from user-dirs.dirs, else $HOME/Desktop.
std::filesystem::path xdg_desktop_folder(const Environment& env);

}  // namespace tovanel
