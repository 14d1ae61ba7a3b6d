/*
 * Puts pictures into a folder under fresh names and clears out the older ones. A copy is written
 * under a temporary name and then renamed, so its final name never shows a partly written file.
 * The path returned is absolute, the form in which the cleanup compares its keep set.
 */
#include "platform/desktop/desktop_copies.hpp"

#include <system_error>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/uuid.hpp"

namespace tovanel {

namespace fs = std::filesystem;

Result<fs::path, std::string> copy_for_desktop(const fs::path& image, const fs::path& folder,
                                               std::string_view prefix) {
  auto id = TRY(random_uuid_v4());
  const std::string name = std::string(prefix) + id + image.extension().string();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  const fs::path target = fs::absolute(folder / name, error);
  // In the same folder, so the rename stays within one file system. The leading dot also hides it
  // from a cleanup whose prefix starts with another character.
  const fs::path pending = folder / ("." + name + ".tmp");
  fs::copy_file(image, pending, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(pending, target, error);
  if (error) {
    // A second error code, so that removing the leftover does not overwrite the reason reported.
    std::error_code ignored;
    fs::remove(pending, ignored);
    return std::unexpected(image.string() + ": " + error.message());
  }
  return target;
}

void remove_other_copies(const fs::path& folder, std::string_view prefix,
                         const std::set<std::string>& keep) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (!entry.path().filename().string().starts_with(prefix)) continue;
    // The comparison is on text: a kept path spelled differently, say through a symbolic link,
    // does not match and its file is removed.
    const fs::path full = fs::absolute(entry.path(), error);
    if (!keep.contains(full.string())) fs::remove(entry.path(), error);
  }
}

}  // namespace tovanel
