/*
 * Runs the page's commands on the wallpaper selection: saving a group's ordered ids, clearing the
 * renders of given photos and opening the data root. The first two find the user from a copy of
 * the state, then the data folders, and only then touch the database; a failure in any of these
 * steps ends the command with an error code. Clearing takes the rendered paths out of the database
 * before it removes files, and each path must pass is_regular_file_inside first.
 */
#include "wallpaper/selection_commands.hpp"

#include <sys/stat.h>

#include <fmt/ranges.h>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "core/backend_session.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_writes.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

std::unexpected<CommandError> fail(const char* code) {
  return std::unexpected(CommandError(code));
}

// The user the selection belongs to, from a copy of the state.
Result<std::string, CommandError> selection_user(AppContext& app) {
  BootstrapPayload copy;
  {
    // The block ends the lock before the credentials are consulted, so signed_in_user_id works on
    // the copy without holding up others who need the state.
    auto state = app.state.bootstrap->lock();
    if (!state) return fail(kStateLockFailed);
    copy = take_snapshot(**state);
  }
  auto user = signed_in_user_id(copy, app.credentials);
  if (!user) return fail(kUserNotSignedIn);
  return std::move(*user);
}

// Every rendered path of the photos, their rows deleted as they go; stops at
// the first failure, when the rows handled so far are gone already.
Result<std::vector<std::string>, std::string> take_rendered_paths(
    Database& database, const AppDataDirs& dirs, const std::string& user,
    const std::vector<std::string>& photo_ids) {
  auto connection = TRY(database.open(dirs.db));
  std::vector<std::string> paths;
  for (const auto& photo_id : photo_ids) {
    auto select = TRY(prepare_with_texts(
        connection,
        "SELECT rendered_path FROM wallpaper_rendered_images WHERE user_id = ?1 AND photo_id = ?2",
        user, photo_id));
    while (true) {
      auto row = TRY(select.step());
      if (!row) break;
      // A row without path text gives no file to remove, yet the delete below still takes it.
      if (auto path = select.column_text(0)) paths.push_back(std::move(*path));
    }
    auto remove = TRY(prepare_with_texts(
        connection, "DELETE FROM wallpaper_rendered_images WHERE user_id = ?1 AND photo_id = ?2",
        user, photo_id));
    TRY(remove.run());
  }
  return paths;
}

}  // namespace

std::vector<std::string> kept_photo_ids(const std::vector<std::string>& photo_ids) {
  std::vector<std::string> kept;
  std::set<std::string, std::less<>> seen;
  for (const auto& id : photo_ids) {
    // Ids are compared after trimming: {" a", "b", "a ", " "} becomes {"a", "b"}.
    const std::string_view trimmed = trim_unicode_space(id);
    if (trimmed.empty() || seen.contains(trimmed)) continue;
    seen.emplace(trimmed);
    kept.emplace_back(trimmed);
  }
  return kept;
}

Result<void, CommandError> save_group_selected_photos(AppContext& app, std::string group_id,
                                                      std::vector<std::string> photo_ids_in_order,
                                                      std::optional<bool> allow_shrink) {
  auto user = TRY(selection_user(app));
  const bool shrink = allow_shrink.value_or(false);
  const auto kept = kept_photo_ids(photo_ids_in_order);
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  // Logged before the write, so the input is on record even when the save fails; input_count is
  // the raw list, deduped_count what kept_photo_ids left.
  append_wallpaper_log(*dirs, app.clock,
                       "selected_photos_save_input group_id=" + group_id +
                           " allow_shrink=" + (shrink ? "true" : "false") +
                           " input_count=" + std::to_string(photo_ids_in_order.size()) +
                           " deduped_count=" + std::to_string(kept.size()) +
                           " photo_ids=" + fmt::to_string(fmt::join(kept, ",")));
  if (!replace_group_selected_photos(app.database, *dirs, user, group_id, kept, shrink)) {
    return fail(kSelectedPhotosSaveFailed);
  }
  return {};
}

bool is_regular_file_inside(const fs::path& file, const fs::path& folder) {
  std::error_code error;
  // symlink_status looks at the entry itself, so a link is refused even when its target is a
  // regular file; a missing file fails here too.
  if (!fs::is_regular_file(fs::symlink_status(file, error)) || error) return false;
  // The parent is resolved through links and "..", so a path such as wallpaper/../x.jpg is judged
  // by where it really leads.
  const fs::path parent = fs::weakly_canonical(fs::absolute(file, error).parent_path(), error);
  if (error) return false;
  const fs::path root = fs::weakly_canonical(folder, error);
  if (error) return false;
  // Component by component, so "wallpaper2" is not inside "wallpaper".
  auto at = parent.begin();
  for (const auto& part : root) {
    // A folder written with a trailing slash can end in an empty component, which no part of the
    // parent would match.
    if (part.empty()) continue;
    if (at == parent.end() || *at != part) return false;
    ++at;
  }
  return true;
}

Result<void, CommandError> clear_wallpaper_state(AppContext& app,
                                                 std::vector<std::string> photo_ids) {
  auto user = TRY(selection_user(app));
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  // Checked after the user and the folders, so an empty list still fails when nobody is signed in.
  if (photo_ids.empty()) return {};
  // The connection is closed before any file goes.
  auto paths = take_rendered_paths(app.database, *dirs, user, photo_ids);
  if (!paths) return fail(kWallpaperStateClearFailed);
  for (const auto& path : *paths) {
    if (!is_regular_file_inside(path, dirs->wallpaper)) continue;
    std::error_code ignored;
    // A file that cannot be removed neither fails the command nor stops the rest.
    fs::remove(path, ignored);
  }
  return {};
}

Result<void, CommandError> open_cache_folder(AppContext& app) {
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  struct stat info {};
  // A root that cannot be reached is reported with the system's reason before the opener is asked.
  if (::stat(dirs->root.c_str(), &info) != 0) {
    return std::unexpected(
        CommandError(kCacheFolderOpenFailed).with_param("error", std::strerror(errno)));
  }
  // The path's own bytes: a lossy text would name another folder.
  if (auto opened = app.opener.open(dirs->root.string()); !opened) {
    return std::unexpected(
        CommandError(kCacheFolderOpenFailed).with_param("error", opened.error()));
  }
  return {};
}

}  // namespace tovanel
