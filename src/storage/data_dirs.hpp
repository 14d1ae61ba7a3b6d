#pragma once
// The folder tree every kept file lives in, under the per-user data folder.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/environment.hpp"
#include "common/result.hpp"
#include "platform/package_identity.hpp"

namespace tovanel {

inline constexpr std::string_view kAppIdentifier = "com.tovanel.desktop";

struct AppDataDirs {
  std::filesystem::path root;
  std::filesystem::path db;
  std::filesystem::path users;
  std::filesystem::path wallpaper;
  std::filesystem::path logs;
};

// The per-user base folder: $APPDATA, else $XDG_DATA_HOME, else $HOME/.local/share,
// else ./.local/share below the working folder. An empty or relative $APPDATA or
// $XDG_DATA_HOME counts as unset.
std::filesystem::path user_base_folder(const Environment& env);

// The application's own folder (base + "com.tovanel.desktop"): the lock file and
// the opt-in file credential store live here, beside the data root.
std::filesystem::path application_folder(const Environment& env);

// Creates `folder` with access for its owner alone (0700; missing parents get
// the usual mode). An existing folder keeps its mode.
Result<void, std::string> create_private_folder(const std::filesystem::path& folder);

// Takes group and other access away from an existing folder this user owns.
// True when its mode changed; a folder of another owner is left alone.
Result<bool, std::string> restrict_folder_to_owner(const std::filesystem::path& folder);

// Resolves and creates root, db, users, wallpaper and logs, in that order; the
// application folder and root are created private.
Result<AppDataDirs, std::string> app_data_dirs(const Environment& env,
                                               const PackageIdentity& package);

// Creates users/<user>/groups/<group>/{covers,thumbnails,originals} and returns
// the group folder. Ids pass through sanitize_file_name.
Result<std::filesystem::path, std::string> user_data_dirs(const AppDataDirs& dirs,
                                                          std::string_view user_id,
                                                          std::string_view group_id);

// Replaces \ / : * ? " < > | and control characters by "_"; "", "." and ".."
// become underscores too, so the result is always one plain path component.
std::string sanitize_file_name(std::string_view text);

// `root` joined with `component`, refused unless the result is one plain name
// directly below `root`. For names taken from outside input.
Result<std::filesystem::path, std::string> child_path(const std::filesystem::path& root,
                                                      std::string_view component);

bool has_package_identity(const PackageIdentity& package);
std::optional<std::string> package_local_folder(const PackageIdentity& package);

}  // namespace tovanel
