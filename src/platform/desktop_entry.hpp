#pragma once
// Reading and writing freedesktop.org desktop entries: the autostart entry.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/environment.hpp"
#include "common/result.hpp"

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

// The value of an Exec= key running `argv`.
std::string desktop_exec_value(const std::vector<std::string>& argv);

std::string render_desktop_entry(const DesktopEntry& entry);

// Writes `content` through a temporary file in the same folder and a rename,
// mode 0644, so that a crash leaves the old file or the new one.
Result<void, std::string> replace_desktop_file(const std::filesystem::path& file,
                                               std::string_view content);

Result<void, std::string> write_desktop_entry(const std::filesystem::path& file,
                                              const DesktopEntry& entry);

// The whole file; none when it does not exist.
Result<std::optional<std::string>, std::string> read_desktop_file(
    const std::filesystem::path& file);

// A desktop entry kept line by line, so that a rewrite changes only the keys it
// sets and leaves what a desktop or the user added.
class DesktopEntryLines {
 public:
  // Fails on what desktops would not load: text that is not UTF-8, a line that
  // is not blank, a comment, a [group] or key=value, a key before any group, or
  // no [Desktop Entry] group.
  static Result<DesktopEntryLines, std::string> parse(std::string_view text);

  // The value of the last `key` of [Desktop Entry], as written.
  std::optional<std::string> value(std::string_view key) const;
  // Gives every `key` of [Desktop Entry] the value (escaped already), or adds
  // the key after the group's last one.
  void set(std::string_view key, std::string_view value);
  std::string text() const;

 private:
  explicit DesktopEntryLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::vector<std::string> lines_;
};

// A boolean value the way desktops read it: "true" or "1", "false" or "0",
// trailing white space ignored; none for anything else.
std::optional<bool> desktop_boolean(std::string_view value);

// $XDG_CONFIG_HOME, else $HOME/.config.
std::filesystem::path xdg_config_home(const Environment& env);

}  // namespace tovanel
