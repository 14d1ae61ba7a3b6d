#pragma once
// What the local-file scheme may serve to the pages: only image files inside
// the folders the program owns or the user chose, never anything else on disk.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"

namespace tovanel {

// The scheme the pages' local picture addresses use: "asset://localhost/<path>".
inline constexpr std::string_view kLocalFileScheme = "asset";
inline constexpr std::string_view kLocalFileBase = "asset://localhost";

// The folders whose files may be shown, asked afresh for every request.
class LocalFileScope {
 public:
  virtual ~LocalFileScope() = default;
  virtual std::vector<std::filesystem::path> roots() const = 0;
};

// The program's scope: fixed folders (the data root and the resource folders),
// the viewer session's folder, and whatever folders `registered_folders` names
// (the local folder groups and gallery folders, once those are stored).
class AppLocalFileScope final : public LocalFileScope {
 public:
  using FolderList = std::function<std::vector<std::filesystem::path>()>;
  AppLocalFileScope(std::vector<std::filesystem::path> fixed_roots, const AppState& state,
                    FolderList registered_folders = {});
  std::vector<std::filesystem::path> roots() const override;

 private:
  std::vector<std::filesystem::path> fixed_roots_;
  const AppState& state_;
  FolderList registered_folders_;
};

// The file path inside a local-file address: the part after the base,
// percent-decoded; a query or fragment is not part of it.
std::expected<std::filesystem::path, std::string> local_file_path_from_url(std::string_view url);

// Canonicalises `path` (links resolved) and admits it only when it is a regular
// file with a viewable image extension lying inside one of the scope's roots.
std::expected<std::filesystem::path, std::string> resolve_local_file(
    const std::filesystem::path& path, const LocalFileScope& scope);

}  // namespace tovanel
