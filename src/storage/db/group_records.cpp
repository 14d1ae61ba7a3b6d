/*
 * Keeps the database rows of photo groups and their photos: groups from the service and local ones
 * that stand for a folder. Each public call opens its own connection, and the writes of several
 * rows share one immediate transaction, so an early return undoes them all. The type 'local'
 * decides much here: such a group keeps its folder path in group_description, is counted by its
 * rows instead of its cache files, and stays local when the service sends the same id.
 */
#include "storage/db/group_records.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/local_path_text.hpp"
#include "common/result.hpp"
#include "common/utf8_text.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

namespace {

// read_group_summary takes these columns by position, so both change together. NULLIF turns a
// count of 0 into NULL, and COALESCE moves on to the next source. Photos: live rows with a local
// file, else the stored count. Members: live member rows, else distinct uploaders, else the stored
// count; with no member rows, photos from 3 uploaders and a stored 5, the result is 3. Newest
// first by updated_at, with created_at and then last_activity_at standing in when it is NULL.
constexpr std::string_view kGroupSummarySql =
    "SELECT gm.group_id, gm.group_name, gm.emoji, gm.local_cover_path, gm.cover_url, "
    "gm.cover_object_key, "
    "COALESCE(NULLIF((SELECT COUNT(*) FROM photos p WHERE p.group_id = gm.group_id "
    "AND p.deleted_at IS NULL AND (p.local_thumbnail_path IS NOT NULL "
    "OR p.local_original_path IS NOT NULL)), 0), gm.photo_count), "
    "COALESCE(NULLIF((SELECT COUNT(*) FROM group_members m WHERE m.group_id = gm.group_id "
    "AND m.deleted_at IS NULL), 0), NULLIF((SELECT COUNT(DISTINCT p.uploader_id) FROM photos p "
    "WHERE p.group_id = gm.group_id AND p.deleted_at IS NULL), 0), gm.member_count), "
    "gm.is_owner, gm.is_shared, gm.last_activity_at, gm.group_type, gm.group_description "
    "FROM group_masters gm WHERE gm.user_id = ?1 AND gm.deleted_at IS NULL "
    "ORDER BY COALESCE(gm.updated_at, gm.created_at, gm.last_activity_at) DESC, "
    "gm.group_name ASC";

// Never fails the row: anything but the text 'local' is a remote group.
std::optional<std::string> text_or_none(const DbStatement& row, int index) {
  // A failed read turns into an empty optional, and its message is dropped.
  auto text = column_utf8_text(row, index);
  return text ? std::optional(std::move(*text)) : std::nullopt;
}

Result<GroupSummary, std::string> read_group_summary(const DbStatement& row) {
  GroupSummary group;
  StrictColumnCursor cursor(row);
  cursor.read(group.group_id)
      .read(group.group_name)
      .read(group.emoji)
      .read(group.local_cover_path)
      .read(group.cover_url)
      .read(group.cover_object_key)
      .read(group.photo_count)
      .read(group.member_count)
      .read(group.is_owner)
      .read(group.is_shared)
      .read(group.last_activity_at);
  // One check after the whole chain covers a failure in any of its reads.
  if (cursor.error()) return std::unexpected(*cursor.error());
  // Eleven columns (0 to 10) are read by now, so this is 11, group_type, and the next is 12,
  // group_description.
  const int type_index = cursor.next_index();
  const bool local = text_or_none(row, type_index) == "local";
  group.group_type = local ? "local" : "remote";
  // The description is a folder path for local groups only; for a remote group it is not passed
  // on.
  if (local) group.local_folder_path = text_or_none(row, type_index + 1);
  return group;
}

// Adds the stems of the regular files directly in `folder`; false when the
// folder exists but cannot be listed.
bool add_file_stems(const std::filesystem::path& folder, std::set<std::string>& stems) {
  std::error_code error;
  // A missing folder adds no stems and still counts as listed, since a group may have nothing
  // cached yet.
  if (!std::filesystem::exists(folder, error) || error) return true;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return false;
  for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) return false;
    const bool regular = entries->is_regular_file(error);
    // One unreadable entry gives up the whole listing, because a partial set would give too low a
    // count.
    if (error) return false;
    if (!regular) continue;
    // Only the last extension goes: "a.jpg" and "a.webp" both give "a", while "a.b.jpg" gives
    // "a.b". A stem that is not UTF-8 is left out without failing the count.
    auto stem = entries->path().stem().string();
    if (is_valid_utf8(stem)) stems.insert(std::move(stem));
  }
  // A failed increment makes the iterator equal to the end, so the loop can stop early; the error
  // tells that from a full listing.
  return !error;
}

// The number of distinct pictures in the group's cache folders: a thumbnail
// and its full-size copy share a stem. None when a folder cannot be listed.
std::optional<std::size_t> local_file_count(const AppDataDirs& dirs, std::string_view user_id,
                                            std::string_view group_id) {
  // Must follow the same layout as user_data_dirs, which makes these folders. Here they are only
  // looked at, so counting leaves no empty folders behind.
  const auto group_folder =
      dirs.users / sanitize_file_name(user_id) / "groups" / sanitize_file_name(group_id);
  // One set serves both folders: thumbnails a and b with originals b and c make 3.
  std::set<std::string> stems;
  for (const char* sub : {"thumbnails", "originals"}) {
    if (!add_file_stems(group_folder / sub, stems)) return std::nullopt;
  }
  return stems.size();
}

// The numbers are those of the INSERT in upsert_group_masters. The emoji is bound twice, for
// group_icon and for emoji, and ?11 (is_owner) also fills can_edit and can_delete there.
Result<void, std::string> upsert_group(DbStatement& statement, std::string_view user_id,
                                       const GroupSummary& group) {
  // All the binds run, in order, before the loop looks at the first result. Each result took its
  // message when its own bind failed, so the one returned fits its failure.
  for (auto bound :
       {statement.bind_text(1, group.group_id), statement.bind_text(2, group.group_name),
        statement.bind_text(3, user_id), statement.bind_text(4, group.emoji),
        statement.bind_text(5, group.emoji), statement.bind_optional_text(6, group.cover_url),
        statement.bind_optional_text(7, group.cover_object_key),
        statement.bind_optional_text(8, group.local_cover_path),
        statement.bind_int64(9, group.member_count), statement.bind_int64(10, group.photo_count),
        statement.bind_int64(11, group.is_owner ? 1 : 0),
        statement.bind_int64(12, group.is_shared ? 1 : 0),
        statement.bind_optional_text(13, group.last_activity_at)}) {
    if (!bound) return bound;
  }
  return statement.run();
}

}  // namespace

Result<std::vector<GroupSummary>, std::string> fetch_group_summaries(Database& database,
                                                                     const AppDataDirs& dirs,
                                                                     std::string_view user_id) {
  auto connection = TRY(database.open(dirs.db));
  auto statement = TRY(prepare_with_texts(connection, kGroupSummarySql, user_id));
  auto groups = collect_rows(statement, read_group_summary);
  if (!groups) return groups;
  for (auto& group : *groups) {
    // A folder group counts the pictures its folder held at the last scan,
    // its rows; its cache holds thumbnails of some of them only.
    if (group.group_type == "local") continue;
    const auto files = local_file_count(dirs, user_id, group.group_id);
    // With no files, or a folder that cannot be listed, the query's count stands. Otherwise the
    // files win even when they are fewer: 40 by the query and 12 on disk gives 12.
    if (files && *files > 0) {
      // The limit is applied before narrowing, so a huge count stops at UINT32_MAX and does not
      // wrap round.
      group.photo_count = static_cast<std::uint32_t>(std::min<std::size_t>(*files, UINT32_MAX));
    }
  }
  return groups;
}

// Stores the whole list or nothing. Groups not in the list are left as they are. On a known id the
// columns named in the UPDATE are overwritten, except that a missing local cover keeps the stored
// one. deleted_at and group_description are not named there: a group marked deleted stays out of
// the summaries, and a local group keeps its folder path.
Result<void, std::string> upsert_group_masters(Database& database, const AppDataDirs& dirs,
                                               std::string_view user_id,
                                               const std::vector<GroupSummary>& groups) {
  auto connection = TRY(database.open(dirs.db));
  auto transaction = TRY(DbTransaction::begin_immediate(connection));
  // group_type: the service cannot turn a local folder group into one of its own.
  auto statement = TRY(connection.prepare(
      "INSERT INTO group_masters (group_id, group_name, user_id, group_icon, emoji, cover_url, "
      "cover_object_key, local_cover_path, member_count, photo_count, is_owner, is_shared, "
      "can_edit, can_delete, last_activity_at, group_type, updated_at, sync_state) VALUES "
      "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?11, ?11, ?13, 'remote', "
      "datetime('now'), 'synced') ON CONFLICT(group_id) DO UPDATE SET "
      "group_name = excluded.group_name, user_id = excluded.user_id, "
      "group_icon = excluded.group_icon, emoji = excluded.emoji, cover_url = excluded.cover_url, "
      "cover_object_key = excluded.cover_object_key, "
      "local_cover_path = COALESCE(excluded.local_cover_path, group_masters.local_cover_path), "
      "member_count = excluded.member_count, photo_count = excluded.photo_count, "
      "is_owner = excluded.is_owner, is_shared = excluded.is_shared, "
      "can_edit = excluded.can_edit, can_delete = excluded.can_delete, "
      "last_activity_at = excluded.last_activity_at, "
      "group_type = CASE WHEN group_masters.group_type = 'local' THEN 'local' ELSE 'remote' END, "
      "updated_at = excluded.updated_at, sync_state = 'synced'"));
  for (const auto& group : groups) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so this is needed
    // from the second group on.
    statement.reset();
    if (auto stored = upsert_group(statement, user_id, group); !stored) return stored;
  }
  return transaction.commit();
}

// Looks at local groups only, so a remote group's description is never returned as a path. Unlike
// fetch_local_group_folders it does not test deleted_at, so a group marked deleted is still found.
Result<std::optional<std::string>, std::string> fetch_local_group_description(
    Database& database, const AppDataDirs& dirs, std::string_view group_id) {
  auto connection = TRY(database.open(dirs.db));
  auto statement = TRY(prepare_with_texts(
      connection,
      "SELECT group_description FROM group_masters WHERE group_id = ?1 AND group_type = 'local'",
      group_id));
  auto row = TRY(statement.step());
  // An unknown or remote id is an empty value, not an error.
  if (!row) return std::optional<std::string>();
  return column_optional_utf8_text(statement, 0);
}

// Takes no user id: the folders of every user's local groups come back, in group id order.
Result<std::vector<std::string>, std::string> fetch_local_group_folders(Database& database,
                                                                        const AppDataDirs& dirs) {
  auto connection = TRY(database.open(dirs.db));
  auto statement = TRY(connection.prepare(
      "SELECT group_description FROM group_masters WHERE group_type = 'local' "
      "AND deleted_at IS NULL AND group_description IS NOT NULL AND group_description <> '' "
      "ORDER BY group_id"));
  std::vector<std::string> folders;
  while (true) {
    auto next = TRY(statement.step());
    if (!next) return folders;
    // A path that is not UTF-8 text names no folder anyone registered; the others stand.
    if (auto folder = column_utf8_text(statement, 0)) folders.push_back(std::move(*folder));
  }
}

// The summaries fall back on this column when a group has no countable photo rows, so an emptied
// folder shows 0 only once 0 is stored here. An unknown or remote id changes no row and still
// succeeds.
Result<void, std::string> update_local_group_photo_count(Database& database,
                                                         const AppDataDirs& dirs,
                                                         std::string_view group_id,
                                                         std::uint32_t photo_count) {
  auto connection = TRY(database.open(dirs.db));
  // The new updated_at also moves the group to the front of the summaries, which sort by it first.
  auto statement = TRY(connection.prepare(
      "UPDATE group_masters SET photo_count = ?1, updated_at = datetime('now'), "
      "last_activity_at = datetime('now') WHERE group_id = ?2 AND group_type = 'local'"));
  for (auto bound : {statement.bind_int64(1, photo_count), statement.bind_text(2, group_id)}) {
    if (!bound) return bound;
  }
  return statement.run();
}

Result<std::vector<std::string>, std::string> fetch_uploader_photo_ids(Database& database,
                                                                       const AppDataDirs& dirs,
                                                                       std::string_view uploader_id,
                                                                       std::string_view group_id) {
  auto connection = TRY(database.open(dirs.db));
  // The SQL takes the group as ?1 and the uploader as ?2, the reverse of this function's own
  // parameter order. Rows marked deleted are included.
  auto statement = TRY(prepare_with_texts(
      connection,
      "SELECT photo_id FROM photos WHERE group_id = ?1 AND uploader_id = ?2 ORDER BY photo_id",
      group_id, uploader_id));
  return collect_rows(statement, [](const DbStatement& row) { return column_utf8_text(row, 0); });
}

// Swaps a group's photo rows for one row per file, so other connections see the old set or the new
// one and never a half-filled group. An empty list leaves the group without rows. The group's type
// is not checked here, so the caller must pass a local group's id; the stored photo_count is left
// to update_local_group_photo_count.
Result<void, std::string> replace_local_group_photos(Database& database, const AppDataDirs& dirs,
                                                     std::string_view user_id,
                                                     std::string_view group_id,
                                                     const std::vector<LocalPhotoEntry>& files) {
  auto connection = TRY(database.open(dirs.db));
  auto transaction = TRY(DbTransaction::begin_immediate(connection));
  // The rows go first, whoever uploaded them, so a file that stayed has lost its old row before
  // its new one is written. The WHERE matters to the change counter too: SQLite may empty a whole
  // table without calling the update hook.
  auto cleared =
      TRY(prepare_with_texts(connection, "DELETE FROM photos WHERE group_id = ?1", group_id));
  if (auto done = cleared.run(); !done) return done;

  // ?4 fills both path columns, so the file serves as its own thumbnail and the row passes the
  // summaries' local-file test. ?3 makes the user both uploader and uploader name.
  auto insert = TRY(connection.prepare(
      "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, local_original_path, "
      "local_thumbnail_path, tags, liked_by, comment_count, is_ai_pick, retry_count, is_mine, "
      "upload_state, download_state, uploaded_at, created_at, updated_at) VALUES (?1, ?2, ?3, "
      "?3, ?4, ?4, '[]', '[]', 0, 0, 0, 1, 'local', 'downloaded', datetime('now'), "
      "datetime('now'), datetime('now'))"));
  for (const auto& file : files) {
    insert.reset();
    for (auto bound :
         {insert.bind_text(1, file.photo_id), insert.bind_text(2, group_id),
          insert.bind_text(3, user_id), insert.bind_text(4, local_path_text(file.path.native()))}) {
      if (!bound) return bound;
    }
    // Returning here skips the commit, so the transaction's destructor brings the deleted rows
    // back.
    if (auto done = insert.run(); !done) return done;
  }
  return transaction.commit();
}

}  // namespace tovanel
