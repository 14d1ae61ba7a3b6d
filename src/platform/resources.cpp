/*
 * Finds the resource folder from the executable's path alone, by testing which folders exist.
 */
#include "platform/resources.hpp"

#include <system_error>

namespace tovanel {

namespace fs = std::filesystem;

ResourceLayout resource_layout(const fs::path& executable) {
  const fs::path beside = executable.parent_path();
  std::error_code error;
  // With an error code passed, a folder that cannot be examined counts as absent instead of
  // throwing, and the search goes on.
  if (fs::is_directory(beside / "assets", error)) return {beside, false};
  if (beside.filename() == "bin") {
    const fs::path shared = beside.parent_path() / "share" / "tovanel-desktop";
    if (fs::is_directory(shared, error)) return {shared, true};
  }
  return {beside, false};
}

std::optional<fs::path> resource_folder() {
  std::error_code error;
  const auto executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return resource_layout(executable).folder;
}

}  // namespace tovanel
