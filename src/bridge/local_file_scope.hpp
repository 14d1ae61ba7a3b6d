#pragma once
// What the local-file scheme may serve to the pages: only image files inside
// the folders the program owns or the user chose, never anything else on disk.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "core/app_state.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"

namespace tovanel {

// The scheme the pages' local picture addresses use: "asset://localhost/<path>".
inline constexpr std::string_view kLocalFileScheme = "asset";
inline constexpr std::string_view kLocalFileBase = "asset://localhost";

// The folders whose files may be shown, asked afresh for every request.
class LocalFileScope {
 public:
  virtual ~LocalFileScope() = default;
  virtual std::vector<std::filesystem::path> roots() const = 0;
  // Asked only for a file that none of roots() holds: reading these may be slow.
  virtual std::vector<std::filesystem::path> registered_roots() const { return {}; }
};

// The program's scope: fixed folders (the data root and the resource folders),
// the viewer session's folder and the folders of the local groups in the
// in-memory state, then whatever folders `registered_folders` names (the
// local folder groups kept in the database, the gallery's among them).
class AppLocalFileScope final : public LocalFileScope {
 public:
  using FolderList = std::function<std::vector<std::filesystem::path>()>;
  AppLocalFileScope(std::vector<std::filesystem::path> fixed_roots, const AppState& state,
                    FolderList registered_folders = {});
  std::vector<std::filesystem::path> roots() const override;
  std::vector<std::filesystem::path> registered_roots() const override;

 private:
  std::vector<std::filesystem::path> fixed_roots_;
  const AppState& state_;
  FolderList registered_folders_;
};

// The fixed folders: the data root and the installed resource folder's assets;
// development builds add the source tree's assets, which they fall back on.
std::vector<std::filesystem::path> fixed_local_file_roots(
    const std::filesystem::path& data_root,
    const std::optional<std::filesystem::path>& resource_folder,
    const std::optional<std::filesystem::path>& source_tree);

// The folders of the local folder groups kept in the database, read on every
// call; none while the data folders or the database cannot be read.
AppLocalFileScope::FolderList stored_local_folders(
    Database& database, std::function<Result<AppDataDirs, std::string>()> data_dirs);

// The file path inside a local-file address: the part after the base,
// percent-decoded; a query or fragment is not part of it.
Result<std::filesystem::path, std::string> local_file_path_from_url(std::string_view url);

// The largest square side a local-file address asks its picture to cover
// ("?fit=<pixels>", 1 to kLargestCoverSide): the photo grids ask so for their
// tiles' thumbnails. None when it asks for the file as it is, or for a side
// that is no number in that range.
inline constexpr std::uint32_t kLargestCoverSide = 4096;
std::optional<std::uint32_t> local_file_cover_side(std::string_view url);

// A local file opened for serving.
struct OpenedLocalFile {
  UniqueFd fd;
  std::filesystem::path path;  // where the opened file really is, links resolved
  std::uint64_t size = 0;
};

// What to serve for an address that asks its picture to cover a side (see
// local_file_cover_side): a smaller JPEG copy of the opened file, read through
// its own descriptor, served in its place (its path the file's). None serves
// the file as it is: no side asked, no JPEG, or nothing to gain. Decodes:
// keep it off the main loop.
std::optional<OpenedLocalFile> local_file_cover_copy(const OpenedLocalFile& file,
                                                     std::string_view url);

// Opens `path` once, without waiting on a FIFO or a device, and admits what it
// opened only when that is a regular file with a viewable image extension
// whose real path, taken from the open descriptor, lies inside one of the
// scope's roots. Serve the descriptor itself: the name may point elsewhere by
// now. Blocks on the file system: keep it off the main loop.
Result<OpenedLocalFile, std::string> open_local_file(const std::filesystem::path& path,
                                                     const LocalFileScope& scope);

// The real path of the file open_local_file admits.
Result<std::filesystem::path, std::string> resolve_local_file(const std::filesystem::path& path,
                                                              const LocalFileScope& scope);

}  // namespace tovanel
