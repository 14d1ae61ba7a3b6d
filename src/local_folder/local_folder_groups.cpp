/*
 * Registers, rescans and removes folders of this computer as photo groups, keeping the database
 * rows and the in-memory state in step. An add or a rescan lists the image files, turns them into
 * photo entries and replaces the group's photo rows. The state is changed after the database calls
 * have succeeded, so a failed call returns its error with the state untouched. Thumbnails other
 * than the cover come from a pool task that reads the stored rows back, so it is started after the
 * rows are written.
 */
#include "local_folder/local_folder_groups.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/local_path_text.hpp"
#include "common/rfc3339.hpp"
#include "common/utf8_text.hpp"
#include "core/backend_session.hpp"
#include "core/thumbnail_events.hpp"
#include "local_folder/folder_scan.hpp"
#include "local_folder/local_group_list.hpp"
#include "local_folder/local_ids.hpp"
#include "model/bootstrap_payload.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/local_group_records.hpp"
#include "storage/db/path_key.hpp"
#include "storage/db/photo_reads.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/local_thumbnail.hpp"
#include "sync/group_covers.hpp"
#include "sync/sync_log.hpp"

namespace tovanel {

namespace {

namespace fs = std::filesystem;

// The bare `unexpected` converts to each result type here whose error is a CommandError, so the
// add, the rescan and the removal share these helpers.
std::unexpected<CommandError> fail(const char* code) {
  return std::unexpected(CommandError(code));
}

std::unexpected<CommandError> fail(const char* code, std::string_view error) {
  return std::unexpected(CommandError(code).with_param_str("error", error));
}

// The `error_code` overload reports a failed lookup instead of throwing, so a path that cannot be
// examined counts as no directory.
bool is_directory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error) && !error;
}

bool exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error) && !error;
}

// The last name of the path as it is shown (bytes that are not UTF-8 as
// U+FFFD); "" for the root or a path ending in "..".
std::string folder_name(std::string_view path) {
  // Empty parts and "." are passed over, so "/a/b/./" still gives "b". ".." is kept here because
  // it has to hide the name before it: "/a/.." must not give "a".
  std::string_view last;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") last = part;
    at = end + 1;
  }
  if (last == "..") return {};
  return utf8_lossy(last);
}

// Sizes above the 32-bit range stay at the maximum instead of wrapping round to a small number.
std::uint32_t count_of(std::size_t size) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
}

// The state announced while its lock is held, so the copy sent is exactly the
// state after the change. A lock that failed earlier changes and sends nothing.
template <class Change>
void change_and_announce(AppContext& app, Change change) {
  // `state` holds the lock until the function returns, so changes from several threads reach the
  // shell in the order they were made.
  auto state = app.state.bootstrap->lock();
  if (!state) return;
  change(**state);
  app.shell.emit_event("bootstrap_updated", bootstrap_json(take_snapshot(**state)));
}

}  // namespace

CommandError local_photos_update_error(std::string_view error) {
  return CommandError(kFolderLocalPhotosUpdateFailed).with_param_str("error", error);
}

CommandError group_photo_count_update_error(std::string_view error) {
  return CommandError(kFolderGroupPhotoCountUpdateFailed).with_param_str("error", error);
}

// The folder, the user and the data folders are checked before anything is written. The group id
// comes from the path, so adding the same folder again updates its group.
LocalGroupResult add_local_folder_group(AppContext& app, const std::string& folder_path,
                                        std::string_view emoji) {
  if (!is_directory(folder_path)) return fail(kFolderInvalidOrInaccessible);
  const auto user_id = load_backend_user_id(app.credentials);
  if (!user_id) return fail(kUserNotSignedIn);
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);

  const std::string group_id = local_group_id(folder_path);
  std::string name = folder_name(folder_path);
  const auto entries =
      build_local_photo_entries(scan_folder_images(folder_path), group_id, folder_path);
  // The cover stays unset for a folder without images. It is made before the group row because the
  // row stores its path.
  std::optional<std::string> cover;
  if (!entries.empty()) {
    cover = make_local_thumbnail(*dirs, *user_id, group_id, entries.front().photo_id,
                                 entries.front().path);
  }
  const std::uint32_t count = count_of(entries.size());

  // The rows and the record carry the path text, while the scan above needs the native bytes;
  // `native_local_path` turns the text back when the folder is used later.
  const std::string folder_text = local_path_text(folder_path);
  const LocalGroupRow row{group_id, name, folder_text, *user_id, cover, count, std::string(emoji)};
  if (auto stored = upsert_local_group_master(app.database, *dirs, row); !stored) {
    return fail(kFolderLocalGroupInsertFailed, stored.error());
  }
  if (auto replaced = replace_local_group_photos(app.database, *dirs, *user_id, group_id, entries);
      !replaced) {
    return fail(kFolderLocalPhotosInsertFailed, replaced.error());
  }

  // `hydrate_cover_data_urls` takes a list, so the single record sits in a vector of one.
  std::vector<GroupSummary> record(1);
  GroupSummary& group = record.front();
  group.group_id = group_id;
  group.group_name = std::move(name);
  group.emoji = std::string(emoji);
  group.group_type = "local";
  group.local_cover_path = cover;
  group.local_folder_path = folder_text;
  group.member_count = 1;
  group.photo_count = count;
  group.is_owner = true;
  group.is_shared = false;
  group.last_activity_at = format_rfc3339_utc(app.clock.now());
  // This comes before the state change, so the record in the state and the one returned have the
  // same cover data.
  hydrate_cover_data_urls(record);

  // A group that is already listed is overwritten in place, which keeps its position and avoids a
  // second record with the same id.
  change_and_announce(app, [&](BootstrapPayload& state) {
    if (GroupSummary* known = find_group_entry(state.groups, group_id)) {
      *known = group;
    } else {
      push_group_entry(state.groups, group);
    }
  });
  (void)local_group_thumbnail_task(app, *user_id, group_id);
  // `group` is a reference into `record`, so a plain return would copy it. The state already has
  // its own copy.
  return std::move(group);
}

LocalGroupResult add_local_folder_group_task(AppContext& app, std::string folder_path) {
  return add_local_folder_group(app, native_local_path(folder_path), kDefaultFolderEmoji);
}

JoinHandle<std::monostate> local_group_thumbnail_task(AppContext& app, std::string user_id,
                                                      std::string group_id) {
  // The task owns its two ids because it can outlive the caller's strings; `app` is held by
  // reference and must outlive the task.
  return app.pool.submit([&app, user_id = std::move(user_id), group_id = std::move(group_id)] {
    const auto dirs = app_data_dirs(app.env, app.package);
    if (!dirs) return;
    // Without a new thumbnail the pages have nothing to reload, so no announcement is sent.
    if (make_local_group_thumbnails(*dirs, user_id, group_id, app) == 0) return;
    // The state is only announced: the pages reload the thumbnails they show.
    change_and_announce(app, [](BootstrapPayload&) {});
  });
}

std::uint32_t make_local_group_thumbnails(const AppDataDirs& dirs, std::string_view user_id,
                                          std::string_view group_id, AppContext& app) {
  // All rows are read first: no connection stays open while pictures are decoded.
  const auto rows = fetch_group_photo_files(app.database, dirs, group_id, user_id);
  // A failed read counts as nothing made, which also keeps the calling task from announcing.
  if (!rows) return 0;
  std::uint32_t made = 0;
  for (const LocalPhotoFileRow& row : *rows) {
    if (!row.local_original_path) continue;
    const std::string original = native_local_path(*row.local_original_path);
    // Right after a scan the thumbnail path is the original itself: still missing.
    if (row.local_thumbnail_path &&
        normalize_path_key(*row.local_thumbnail_path) !=
            normalize_path_key(*row.local_original_path) &&
        exists(native_local_path(*row.local_thumbnail_path))) {
      // This point is reached only when the thumbnail is a separate file that exists. With
      // "/p/a.jpg" as both original and thumbnail the keys are equal, so the photo goes on to get
      // a real one.
      continue;
    }
    // A file removed since the scan is passed over; its row stays until a rescan replaces the
    // rows.
    if (!exists(original)) continue;
    const auto thumbnail = make_local_thumbnail(dirs, user_id, group_id, row.photo_id, original);
    // The row is left as it was, so the next run tries this photo again.
    if (!thumbnail) continue;
    // A failed update leaves the original as the thumbnail; the file is made again next time.
    if (auto updated = update_photo_local_paths(app.database, dirs, row.photo_id, *thumbnail,
                                                std::nullopt, "downloaded");
        !updated) {
      log_thumbnail_row_not_updated(dirs, row.photo_id, updated.error(), app.clock);
    }
    // Sent even when the row update failed, since the thumbnail file exists and can be shown now.
    // The count below includes such photos too.
    emit_thumbnail_ready(app, row.photo_id, group_id, *thumbnail);
    ++made;
  }
  return made;
}

Result<std::uint32_t, CommandError> refresh_local_folder_group(AppContext& app,
                                                               std::string group_id) {
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  const auto user_id = load_backend_user_id(app.credentials);
  if (!user_id) return fail(kUserNotSignedIn);
  // The result has two levels: an error means the read failed, while a successful read without a
  // value means the group has no stored folder.
  const auto folder = fetch_local_group_description(app.database, *dirs, group_id);
  if (!folder) return fail(kFolderGroupPathLoadFailed, folder.error());
  if (!*folder) return fail(kFolderNotLocalGroup);
  const std::string folder_path = native_local_path(**folder);
  // The scan returns a plain list with no error value, so a folder that has gone must be caught
  // here. Otherwise it could pass for an empty one and the group's photo rows would be replaced by
  // none.
  if (!is_directory(folder_path)) return fail(kFolderNotExistsOrMoved);
  const auto entries =
      build_local_photo_entries(scan_folder_images(folder_path), group_id, folder_path);
  if (auto replaced = replace_local_group_photos(app.database, *dirs, *user_id, group_id, entries);
      !replaced) {
    return std::unexpected(local_photos_update_error(replaced.error()));
  }
  const std::uint32_t count = count_of(entries.size());
  if (auto counted = update_local_group_photo_count(app.database, *dirs, group_id, count);
      !counted) {
    return std::unexpected(group_photo_count_update_error(counted.error()));
  }
  // The group's card and the delete question read the count from the state.
  change_and_announce(app, [&](BootstrapPayload& state) {
    // A group missing from the list is not added; the unchanged state is still announced.
    if (GroupSummary* known = find_group_entry(state.groups, group_id)) known->photo_count = count;
  });
  return count;
}

Result<void, CommandError> remove_local_folder_group(AppContext& app, std::string group_id) {
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  // The rows go first: if that fails, the group stays in the list and can be removed again.
  if (auto deleted = delete_local_group_rows(app.database, *dirs, group_id); !deleted) {
    return fail(kFolderLocalGroupDeleteFailed, deleted.error());
  }
  // Both edits happen under one lock, so no announced state has the group gone but its id still
  // enabled.
  change_and_announce(app, [&](BootstrapPayload& state) {
    remove_group_entry(state.groups, group_id);
    remove_enabled_group_id(state.settings, group_id);
  });
  return {};
}

std::string local_group_reply(const GroupSummary& group) {
  std::string out;
  serialize_group(group, out);
  return out;
}

}  // namespace tovanel
