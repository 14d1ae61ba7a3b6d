/*
 * Writes and removes the database rows of a local folder group and lists a user's photo files in
 * it. Every function opens its own connection on the database folder and returns the first error
 * it meets. The upsert is a single statement, while the removal runs two deletes in one
 * transaction, where their order matters.
 */
#include "storage/db/local_group_records.hpp"

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

Result<void, std::string> upsert_local_group_master(Database& database, const AppDataDirs& dirs,
                                                    const LocalGroupRow& row) {
  auto connection = TRY(database.open(dirs.db));
  // On conflict only the columns named after DO UPDATE change; user_id, the icon and the
  // permission flags keep their stored values. COALESCE takes the new cover unless it is NULL:
  // stored "a.jpg" with a NULL cover stays "a.jpg". The "\n" after the SQL comment must stay, as
  // it ends that comment; without it the assignments from photo_count on would be swallowed.
  auto statement = TRY(connection.prepare(
      "INSERT INTO group_masters (group_id, group_name, group_description, user_id, group_icon, "
      "emoji, cover_url, cover_object_key, local_cover_path, member_count, photo_count, "
      "is_owner, is_shared, can_edit, can_delete, last_activity_at, updated_at, group_type, "
      "sync_state) VALUES (?1, ?2, ?3, ?4, 'folder', ?7, NULL, NULL, ?5, 1, ?6, 1, 0, 1, 1, "
      "datetime('now'), datetime('now'), 'local', 'local')\n"
      "ON CONFLICT(group_id) DO UPDATE SET group_name = excluded.group_name, "
      "group_description = excluded.group_description, emoji = excluded.emoji,\n"
      "local_cover_path = COALESCE(excluded.local_cover_path, group_masters.local_cover_path), "
      "-- 커버 썸네일 생성 실패(NULL) 시 기존 커버 보존.\n"
      "photo_count = excluded.photo_count, last_activity_at = excluded.last_activity_at, "
      "updated_at = excluded.updated_at, group_type = 'local', sync_state = 'local', "
      "deleted_at = NULL"));
  // The folder path goes into group_description. The binds all run while the list is built, and
  // the loop then returns the first that failed, before the statement runs.
  for (auto bound : {statement.bind_text(1, row.group_id), statement.bind_text(2, row.group_name),
                     statement.bind_text(3, row.folder_path), statement.bind_text(4, row.user_id),
                     statement.bind_optional_text(5, row.cover_path),
                     statement.bind_int64(6, row.photo_count), statement.bind_text(7, row.emoji)}) {
    if (!bound) return bound;
  }
  return statement.run();
}

Result<void, std::string> delete_local_group_rows(Database& database, const AppDataDirs& dirs,
                                                  std::string_view group_id) {
  auto connection = TRY(database.open(dirs.db));
  auto transaction = TRY(DbTransaction::begin_immediate(connection));
  // Photos go first because their delete checks that the local group row still exists; with the
  // order turned round it would find none and leave them all behind. The selection subquery has no
  // group filter, so a photo selected in another group also stays.
  for (std::string_view sql : {
           "DELETE FROM photos WHERE group_id = ?1 AND photo_id NOT IN "
           "(SELECT photo_id FROM group_selected_photos) AND EXISTS (SELECT 1 FROM group_masters "
           "WHERE group_id = ?1 AND group_type = 'local')",
           "DELETE FROM group_masters WHERE group_id = ?1 AND group_type = 'local'",
       }) {
    auto statement = TRY(prepare_with_texts(connection, sql, group_id));
    // Returning here skips the commit below.
    if (auto done = statement.run(); !done) return done;
  }
  return transaction.commit();
}

Result<std::vector<LocalPhotoFileRow>, std::string> fetch_group_photo_files(
    Database& database, const AppDataDirs& dirs, std::string_view group_id,
    std::string_view user_id) {
  auto connection = TRY(database.open(dirs.db));
  // Filters on who uploaded the photo, not on who owns the group.
  auto statement =
      TRY(prepare_with_texts(connection,
                             "SELECT photo_id, local_original_path, local_thumbnail_path "
                             "FROM photos "
                             "WHERE group_id = ?1 AND uploader_id = ?2 AND deleted_at IS NULL "
                             "ORDER BY photo_id",
                             group_id, user_id));
  return collect_rows(statement, read_local_photo_file_row);
}

}  // namespace tovanel
