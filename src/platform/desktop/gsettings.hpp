#pragma once
// Writing desktop settings through GSettings. Every schema and key is looked up
// before it is used: GLib aborts the program on a schema it does not know.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"

namespace tovanel {

class GSettingsWriter {
 public:
  // The schemas installed on the system; with `schema_folder`, only the ones
  // compiled there (none when it holds no compiled schemas).
  explicit GSettingsWriter(std::optional<std::filesystem::path> schema_folder = std::nullopt)
      : schema_folder_(std::move(schema_folder)) {}

  bool has_schema(std::string_view schema) const;

  // Sets string keys of one schema, all or none: a missing schema or key, a
  // value the key does not take, or a key that is not writable sets nothing.
  // Waits until the settings backend has the values, then reads them back:
  // a store that kept an old value (dconf fails its writes later, and tells
  // only the standard error stream) fails with SettingsNotKept and what it
  // lacks.
  Result<void, DesktopError> set_strings(
      std::string_view schema,
      const std::vector<std::pair<std::string, std::string>>& values) const;

  // A string key's current value; none when the schema or key is missing.
  std::optional<std::string> get_string(std::string_view schema, std::string_view key) const;

 private:
  std::optional<std::filesystem::path> schema_folder_;
};

// The local path a file:// URI names; none for any other.
std::optional<std::filesystem::path> file_path_from_uri(const std::string& uri);

// file:// and the path, escaped as a URI; none for a relative path.
std::optional<std::string> file_uri(const std::filesystem::path& path);

}  // namespace tovanel
