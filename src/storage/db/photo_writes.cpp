/*
 * Stores photo rows coming from a synchronised list, records where their files lie locally, clears
 * paths into the wallpaper folder and replaces a group's selection. Work on several rows goes
 * through one prepared statement inside an immediate transaction, with a reset before each new set
 * of values, and only reaching the final commit makes it lasting. Clearing paths is the exception:
 * it updates photo by photo and carries on after a failure. Absent values are passed to SQL as
 * NULL, where COALESCE decides whether the stored value stays.
 */
#include "storage/db/photo_writes.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <set>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "common/utf8_text.hpp"
#include "storage/db/path_key.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

namespace {

// What only this installation knows (local paths, caption, upload time when the
// record has none, tags, likes, taken_at, created_at) survives a refresh.
constexpr std::string_view kUpsertPhotoSql =
    "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, uploader_photo_url, "
    "original_remote_url, thumbnail_remote_url, original_object_key, thumbnail_object_key, "
    "local_original_path, local_thumbnail_path, caption, tags, liked_by, comment_count, "
    "location_name, latitude, longitude, is_ai_pick, is_mine, upload_state, download_state, "
    "retry_count, last_error, taken_at, uploaded_at, created_at, updated_at, deleted_at) "
    "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, ?7, ?8, ?9, ?10, ?11, '[]', '[]', 0, NULL, NULL, NULL, "
    "0, 0, 'synced', ?12, 0, NULL, NULL, ?13, datetime('now'), datetime('now'), NULL) "
    "ON CONFLICT(photo_id) DO UPDATE SET group_id = excluded.group_id, "
    "uploader_id = excluded.uploader_id, uploader_name = excluded.uploader_name, "
    "original_remote_url = excluded.original_remote_url, "
    "thumbnail_remote_url = excluded.thumbnail_remote_url, "
    "original_object_key = excluded.original_object_key, "
    "thumbnail_object_key = excluded.thumbnail_object_key, "
    "local_original_path = COALESCE(excluded.local_original_path, photos.local_original_path), "
    "local_thumbnail_path = COALESCE(excluded.local_thumbnail_path, photos.local_thumbnail_path), "
    "caption = COALESCE(excluded.caption, photos.caption), "
    "upload_state = excluded.upload_state, download_state = excluded.download_state, "
    "uploaded_at = COALESCE(excluded.uploaded_at, photos.uploaded_at), "
    "updated_at = excluded.updated_at, deleted_at = excluded.deleted_at";

// NULL in ?2 or ?3 means "leave as is", so this statement cannot be used to clear a path;
// forget_original_path does that with its own SQL.
constexpr std::string_view kUpdateLocalPathsSql =
    "UPDATE photos SET local_thumbnail_path = COALESCE(?2, local_thumbnail_path), "
    "local_original_path = COALESCE(?3, local_original_path), download_state = ?4, "
    "updated_at = datetime('now') WHERE photo_id = ?1";

// Shared by the single update and the batch writer. Resetting first lets the same statement run
// again, and all four parameters are bound every time, so no value of an earlier row carries over.
Result<void, std::string> update_local_paths(DbStatement& statement, std::string_view photo_id,
                                             const std::optional<std::string>& local_thumbnail_path,
                                             const std::optional<std::string>& local_original_path,
                                             std::string_view download_state) {
  statement.reset();
  // All the binds run while the braced list is built, before the loop looks at any result. The
  // loop then returns the first failure in list order, and the statement is not run.
  for (auto bound :
       {statement.bind_text(1, photo_id), statement.bind_optional_text(2, local_thumbnail_path),
        statement.bind_optional_text(3, local_original_path),
        statement.bind_text(4, download_state)}) {
    if (!bound) return bound;
  }
  return statement.run();
}

// The caller must have reset the statement if it ran before. The numbers follow the VALUES list of
// kUpsertPhotoSql, where ?12 and ?13 come after a stretch of constants. An absent caption leaves
// the stored one in place, while an absent remote URL overwrites the stored one with NULL, because
// only some columns go through COALESCE.
Result<void, std::string> upsert_photo(DbStatement& statement, const PhotoItem& photo) {
  for (auto bound :
       {statement.bind_text(1, photo.photo_id), statement.bind_text(2, photo.group_id),
        statement.bind_text(3, photo.uploader_id), statement.bind_text(4, photo.uploader_name),
        statement.bind_optional_text(5, photo.original_remote_url),
        statement.bind_optional_text(6, photo.thumbnail_remote_url),
        statement.bind_optional_text(7, photo.original_object_key),
        statement.bind_optional_text(8, photo.thumbnail_object_key),
        statement.bind_optional_text(9, photo.local_original_path),
        statement.bind_optional_text(10, photo.local_thumbnail_path),
        statement.bind_optional_text(11, photo.caption),
        statement.bind_text(12, photo.download_state),
        statement.bind_optional_text(13, photo.uploaded_at)}) {
    if (!bound) return bound;
  }
  return statement.run();
}

// Only while the row still holds `stored_path`: a path written since the list
// was read is not ours to clear.
Result<void, std::string> forget_original_path(Database& database, const AppDataDirs& dirs,
                                               std::string_view photo_id,
                                               std::string_view stored_path) {
  auto connection = TRY(database.open(dirs.db));
  auto statement = TRY(prepare_with_texts(
      connection,
      "UPDATE photos SET local_original_path = NULL, updated_at = datetime('now') "
      "WHERE photo_id = ?1 AND local_original_path = ?2",
      photo_id, stored_path));
  return statement.run();
}

// The character after the prefix must be a slash, so with the folder "d/wall" the key
// "d/wall/a.jpg" lies inside but "d/wallet/a.jpg" does not. Comparing sizes first keeps that index
// within the key. Both arguments must be normalised the same way, and folder_key must not end in a
// slash.
bool lies_in(const std::string& key, const std::string& folder_key) {
  return key == folder_key || (key.size() > folder_key.size() && key.starts_with(folder_key) &&
                               key[folder_key.size()] == '/');
}

// Counts how many different photos a list really names: "a", "a" and " " give 1. The ids are
// compared untrimmed. The set holds views into the strings of ids, which is fine because it does
// not outlive the call.
std::size_t distinct_non_blank(const std::vector<std::string>& ids) {
  std::set<std::string_view> distinct;
  for (const auto& id : ids) {
    if (!is_blank(id)) distinct.insert(id);
  }
  return distinct.size();
}

// Counts the stored selection rows without joining photos, so a selected photo that has since been
// marked deleted still counts.
Result<std::int64_t, std::string> count_selection(DbConnection& connection,
                                                  std::string_view user_id,
                                                  std::string_view group_id) {
  auto statement = TRY(prepare_with_texts(
      connection, "SELECT COUNT(*) FROM group_selected_photos WHERE user_id = ?1 AND group_id = ?2",
      user_id, group_id));
  auto row = TRY(statement.step());
  if (!row) return 0;
  return column_integer_required(statement, 0);
}

}  // namespace

Result<void, std::string> upsert_photos(Database& database, const AppDataDirs& dirs,
                                        const std::vector<PhotoItem>& photos) {
  if (photos.empty()) return {};
  auto connection = TRY(database.open(dirs.db));
  // An immediate transaction takes the write lock at the start, so waiting for or failing on
  // another writer happens before any row is touched.
  auto transaction = TRY(DbTransaction::begin_immediate(connection));
  auto statement = TRY(connection.prepare(kUpsertPhotoSql));
  for (const auto& photo : photos) {
    // SQLite does not accept new bindings on a statement that has run and has not been reset.
    statement.reset();
    // Returning here skips the commit, so one photo that fails keeps the whole list from being
    // stored.
    if (auto stored = upsert_photo(statement, photo); !stored) return stored;
  }
  return transaction.commit();
}

Result<void, std::string> update_photo_local_paths(
    Database& database, const AppDataDirs& dirs, std::string_view photo_id,
    const std::optional<std::string>& local_thumbnail_path,
    const std::optional<std::string>& local_original_path, std::string_view download_state) {
  auto connection = TRY(database.open(dirs.db));
  auto statement = TRY(connection.prepare(kUpdateLocalPathsSql));
  return update_local_paths(statement, photo_id, local_thumbnail_path, local_original_path,
                            download_state);
}

// Compiles the update once for all later batches. The statement belongs to this connection, so the
// two are moved into the writer together; the connection is the first member and is therefore
// destroyed last.
Result<PhotoPathWriter, std::string> PhotoPathWriter::open(Database& database,
                                                           const AppDataDirs& dirs) {
  auto connection = TRY(database.open(dirs.db));
  auto statement = TRY(connection.prepare(kUpdateLocalPathsSql));
  return PhotoPathWriter(std::move(connection), std::move(statement));
}

// An empty batch returns before a transaction is opened. Each call has its own transaction, so
// batches already written stay when a later one fails.
Result<void, std::string> PhotoPathWriter::write(const std::vector<PhotoPathUpdate>& rows) {
  if (rows.empty()) return {};
  auto transaction = TRY(DbTransaction::begin_immediate(connection_));
  for (const PhotoPathUpdate& row : rows) {
    auto written = update_local_paths(statement_, row.photo_id, row.local_thumbnail_path,
                                      row.local_original_path, row.download_state);
    if (!written) {
      // Leaves the statement idle before the transaction object goes out of scope, and ready for
      // the next call to write.
      statement_.reset();
      return written;
    }
  }
  // SQLite refuses to commit while a writing statement is still in progress, so the last row's run
  // is ended first.
  statement_.reset();
  return transaction.commit();
}

Result<void, std::string> clear_photo_original_path(Database& database, const AppDataDirs& dirs,
                                                    std::vector<PhotoItem>& photos) {
  // The folder and the photo paths go through the same normalisation, so they are compared in one
  // form. The folder's key is computed once for the whole list.
  const std::string folder_key = normalize_path_key(utf8_lossy(dirs.wallpaper.string()));
  Result<void, std::string> first_failure;
  for (auto& photo : photos) {
    if (!photo.local_original_path) continue;
    if (!lies_in(normalize_path_key(*photo.local_original_path), folder_key)) continue;
    // Passes the path as it was read, not its normalised key, because the UPDATE compares it with
    // the stored text exactly.
    auto forgotten =
        forget_original_path(database, dirs, photo.photo_id, *photo.local_original_path);
    // first_failure tests true as long as it holds no error, so later failures do not replace the
    // first. The photo id is put in front to tell which row it was.
    if (!forgotten && first_failure)
      first_failure = std::unexpected(photo.photo_id + ": " + forgotten.error());
    photo.local_original_path.reset();
  }
  return first_failure;
}

Result<void, std::string> replace_group_selected_photos(Database& database, const AppDataDirs& dirs,
                                                        std::string_view user_id,
                                                        std::string_view group_id,
                                                        const std::vector<std::string>& photo_ids,
                                                        bool allow_shrink) {
  auto connection = TRY(database.open(dirs.db));
  auto transaction = TRY(DbTransaction::begin_immediate(connection));

  // Counted after the write lock is taken, so no other connection can change the selection between
  // this check and the DELETE.
  auto previous = TRY(count_selection(connection, user_id, group_id));
  const auto next = distinct_non_blank(photo_ids);
  // A page that lost part of its list must not wipe a saved selection; only an
  // explicit removal may shrink one of two or more photos.
  if (previous >= 2 && !allow_shrink && static_cast<std::int64_t>(next) < previous) {
    // Nothing has been deleted yet at this point. Going from 3 photos to 2 stops here with
    // previous_count=3 next_count=2; going from 1 to 0, or swapping 3 photos for 3 others, goes
    // on.
    return std::unexpected(
        fmt::format("{}{} next_count={}", kSelectionShrinkBlocked, previous, next));
  }

  // The old rows go first and the list is written anew, so positions have no gaps and created_at
  // starts over even for photos that stay selected.
  auto cleared = TRY(prepare_with_texts(
      connection, "DELETE FROM group_selected_photos WHERE user_id = ?1 AND group_id = ?2", user_id,
      group_id));
  if (auto done = cleared.run(); !done) return done;

  auto insert = TRY(connection.prepare(
      "INSERT INTO group_selected_photos (user_id, group_id, photo_id, sort_order, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, ?4, datetime('now'), datetime('now'))"));
  // Raised before each bind, so the list "b", "a" is stored as b at 1 and a at 2. The selection
  // reads sort by this number.
  std::int64_t position = 0;
  for (const auto& photo_id : photo_ids) {
    insert.reset();
    for (auto bound : {insert.bind_text(1, user_id), insert.bind_text(2, group_id),
                       insert.bind_text(3, photo_id), insert.bind_int64(4, ++position)}) {
      if (!bound) return bound;
    }
    if (auto done = insert.run(); !done) return done;
  }
  // Delete and inserts become visible together; a return before this line leaves the new selection
  // uncommitted.
  return transaction.commit();
}

}  // namespace tovanel
