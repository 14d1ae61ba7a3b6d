/*
 * Answers questions about a user's photo rows with SELECTs and turns the result rows into small
 * structs. A fetch opens a connection, builds its SQL, binds the user id as ?1 and hands each row
 * to a reader that takes columns by position. The fetches that return lists share one FROM and
 * WHERE fragment, so they agree on which photos count as live. A failure to open, prepare, bind or
 * read ends the call with an error instead of a partial list.
 */
#include "storage/db/photo_reads.hpp"

#include <algorithm>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

namespace {

// The live photos of the user's (?1) live groups, for the end of a SELECT.
constexpr std::string_view kUsersLivePhotos =
    " FROM photos p INNER JOIN group_masters gm ON gm.group_id = p.group_id "
    "WHERE gm.user_id = ?1 AND p.deleted_at IS NULL AND gm.deleted_at IS NULL";
constexpr std::string_view kLocalStateColumns =
    "SELECT p.photo_id, p.local_thumbnail_path, p.local_original_path, p.download_state";

// Takes the columns in exactly the order kLocalStateColumns selects them; changing one without the
// other puts values in the wrong fields. The chain of reads is checked once at the end, so no
// half-filled state is returned.
Result<PhotoLocalState, std::string> read_local_state(const DbStatement& row) {
  PhotoLocalState state;
  StrictColumnCursor cursor(row);
  cursor.read(state.photo_id)
      .read(state.local_thumbnail_path)
      .read(state.local_original_path)
      .read(state.download_state);
  if (cursor.error()) return std::unexpected(*cursor.error());
  return state;
}

}  // namespace

Result<std::vector<PhotoLocalState>, std::string> fetch_photo_local_states(
    Database& database, const AppDataDirs& dirs, std::string_view user_id) {
  auto connection = TRY(database.open(dirs.db));
  auto statement = TRY(prepare_with_texts(
      connection, std::string(kLocalStateColumns) + std::string(kUsersLivePhotos), user_id));
  return collect_rows(statement, read_local_state);
}

Result<std::vector<PhotoLocalState>, std::string> fetch_photo_local_states_of(
    Database& database, const AppDataDirs& dirs, std::string_view user_id,
    const std::vector<std::string>& photo_ids) {
  constexpr std::size_t kIdsAtOnce = 500;
  std::vector<PhotoLocalState> states;
  if (photo_ids.empty()) return states;
  auto connection = TRY(database.open(dirs.db));
  for (std::size_t from = 0; from < photo_ids.size(); from += kIdsAtOnce) {
    // The last batch may be shorter: 1200 ids run as 500, 500 and 200. The SQL is rebuilt for each
    // batch because the number of placeholders has to equal the number of ids bound.
    const std::size_t count = std::min(kIdsAtOnce, photo_ids.size() - from);
    std::string sql =
        std::string(kLocalStateColumns) + std::string(kUsersLivePhotos) + " AND p.photo_id IN (?";
    for (std::size_t i = 1; i < count; ++i) sql += ",?";
    sql += ")";
    auto statement = TRY(connection.prepare(sql));
    TRY(statement.bind_text(1, user_id));
    for (std::size_t i = 0; i < count; ++i) {
      // A bare ? takes the number after the highest one used so far, and the shared fragment
      // already holds ?1. The ids therefore start at 2, and a full batch ends at 501.
      TRY(statement.bind_text(static_cast<int>(i) + 2, photo_ids[from + i]));
    }
    auto page = TRY(collect_rows(statement, read_local_state));
    for (auto& state : page) states.push_back(std::move(state));
  }
  return states;
}

Result<std::vector<PhotoWithoutPath>, std::string> fetch_photos_without_local_paths(
    Database& database, const AppDataDirs& dirs, std::string_view user_id,
    const std::optional<PhotoRowKey>& after, std::size_t limit) {
  auto connection = TRY(database.open(dirs.db));
  // Pages by key instead of by offset, so photos that gain both paths between two calls leave the
  // result without shifting the next page. The pair compares group first, then photo: after (g1,
  // p5) come (g1, p7) and (g2, p1), but not (g1, p3). The ORDER BY must use the same two columns.
  const std::string sql =
      "SELECT p.photo_id, p.group_id, p.local_thumbnail_path, p.local_original_path" +
      std::string(kUsersLivePhotos) +
      " AND (p.local_thumbnail_path IS NULL OR p.local_original_path IS NULL)" +
      (after ? " AND (p.group_id, p.photo_id) > (?2, ?3)" : "") +
      " ORDER BY p.group_id, p.photo_id LIMIT " + std::to_string(limit);
  // The key is bound in the same case in which the SQL contains ?2 and ?3; the two conditions have
  // to change together.
  auto statement =
      TRY(after ? prepare_with_texts(connection, sql, user_id, after->group_id, after->photo_id)
                : prepare_with_texts(connection, sql, user_id));
  return collect_rows(statement,
                      [](const DbStatement& row) -> Result<PhotoWithoutPath, std::string> {
                        PhotoWithoutPath photo;
                        StrictColumnCursor cursor(row);
                        cursor.read(photo.photo_id)
                            .read(photo.group_id)
                            .read(photo.local_thumbnail_path)
                            .read(photo.local_original_path);
                        if (cursor.error()) return std::unexpected(*cursor.error());
                        return photo;
                      });
}

Result<std::optional<std::string>, std::string> fetch_group_last_photo_time(
    Database& database, const AppDataDirs& dirs, std::string_view user_id,
    std::string_view group_id) {
  auto connection = TRY(database.open(dirs.db));
  auto statement = TRY(prepare_with_texts(
      connection,
      "SELECT MAX(COALESCE(p.uploaded_at, p.updated_at, p.created_at)) FROM photos p "
      "INNER JOIN group_masters gm ON gm.group_id = p.group_id WHERE gm.user_id = ?1 "
      "AND p.group_id = ?2 AND p.deleted_at IS NULL AND gm.deleted_at IS NULL",
      user_id, group_id));
  auto row = TRY(statement.step());
  // MAX without GROUP BY gives one row even when no photo matches, with NULL as its value. That is
  // why the column below is read as optional; this branch covers a step that yields no row.
  if (!row) return std::optional<std::string>();
  return column_optional_utf8_text(statement, 0);
}

Result<LocalPhotoFileRow, std::string> read_local_photo_file_row(const DbStatement& row) {
  LocalPhotoFileRow file;
  StrictColumnCursor cursor(row);
  cursor.read(file.photo_id).read(file.local_original_path).read(file.local_thumbnail_path);
  if (cursor.error()) return std::unexpected(*cursor.error());
  return file;
}

}  // namespace tovanel
