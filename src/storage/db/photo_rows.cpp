/*
 * Reads full photo records for the paged list and for the selections. Both kinds of query select
 * the same column list, and a single row reader consumes it by position, so list and reader form
 * one contract. A page is built by cleaning the group filter, counting all matches, reading one
 * ordered slice and then dropping repeated local files from that slice. The count and the slice
 * share their conditions and filter text, which keeps the total in step with what paging can
 * reach.
 */
#include "storage/db/photo_rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

// A query using this list has to name photos p and photo_analysis pa. The pa columns sit in the
// middle, between the local paths and uploaded_at, and the reader follows that order.
const std::string_view kPhotoRowColumns =
    "p.photo_id, p.group_id, p.uploader_id, p.uploader_name, p.caption, p.thumbnail_remote_url, "
    "p.original_remote_url, p.thumbnail_object_key, p.original_object_key, "
    "p.local_thumbnail_path, p.local_original_path, pa.width, pa.height, pa.orientation, "
    "pa.aspect_ratio, pa.analyzed_at, pa.gps_latitude, pa.gps_longitude, pa.camera_make, "
    "pa.camera_model, pa.capture_device, p.uploaded_at, p.download_state";

namespace {

// The photos of the user's live groups; the page and the count share it.
constexpr std::string_view kLivePhotosOfUser =
    "FROM photos p INNER JOIN group_masters gm ON gm.group_id = p.group_id";
// Kept apart from the FROM part because the page query has to place its LEFT JOIN between the two.
constexpr std::string_view kLivePhotoConditions =
    " WHERE gm.user_id = ?1 AND p.deleted_at IS NULL AND gm.deleted_at IS NULL";

// Builds only placeholders, never the ids themselves: a count of 3 gives " AND p.group_id IN
// (?,?,?)". A count of 0 gives no condition at all, which means every group of the user.
std::string group_filter_sql(std::size_t count) {
  if (count == 0) return {};
  std::string sql = " AND p.group_id IN (";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) sql += ',';
    sql += '?';
  }
  sql += ')';
  return sql;
}

// Expects SQL in which ?1 is the user and the group placeholders come next. Any placeholders after
// those are left unbound for the caller, as the page query does with LIMIT and OFFSET.
Result<DbStatement, std::string> prepare_filtered(DbConnection& connection, const std::string& sql,
                                                  std::string_view user_id,
                                                  const std::vector<std::string>& groups) {
  auto statement = prepare_with_texts(connection, sql, user_id);
  if (!statement) return statement;
  int index = 1;
  for (const auto& group : groups) {
    // The increment comes before the use, so the first group binds at 2, right after the user id.
    TRY(statement->bind_text(++index, group));
  }
  return statement;
}

// Counts rows before any removal of repeated local files, so the total can be larger than the
// number of photos the pages hand out together.
Result<std::uint32_t, std::string> count_matching(DbConnection& connection,
                                                  std::string_view user_id,
                                                  const std::vector<std::string>& groups) {
  auto statement =
      TRY(prepare_filtered(connection,
                           fmt::format("SELECT COUNT(*) {}{}{}", kLivePhotosOfUser,
                                       kLivePhotoConditions, group_filter_sql(groups.size())),
                           user_id, groups));
  auto row = TRY(statement.step());
  if (!row) return 0u;
  auto count = TRY(column_integer_required(statement, 0));
  // Handled before the cast, since a negative value would turn into a huge unsigned one.
  if (count <= 0) return 0u;
  // More than four billion photos cannot happen; saturate rather than wrap.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(count, kAllPhotosLimit));
}

// Reads one group's selection, or all of them when group_id is absent. Sorting by position first
// mixes the groups: with two groups the first photos of both come before either second photo, and
// created_at settles equal positions. A selected id without a live photo row is left out by the
// inner join and the deleted_at test. Unlike the page query, this one does not look at
// group_masters.
Result<std::vector<PhotoItem>, std::string> fetch_selected(
    Database& database, const AppDataDirs& dirs, std::string_view user_id,
    std::optional<std::string_view> group_id) {
  auto connection = TRY(database.open(dirs.db));
  const auto sql = fmt::format(
      "SELECT {} FROM group_selected_photos gsp INNER JOIN photos p ON p.photo_id = gsp.photo_id "
      "LEFT JOIN photo_analysis pa ON pa.photo_id = p.photo_id WHERE gsp.user_id = ?1{} AND "
      "p.deleted_at IS NULL ORDER BY gsp.sort_order ASC, gsp.created_at ASC",
      kPhotoRowColumns, group_id ? " AND gsp.group_id = ?2" : "");
  // The second text is bound exactly when the SQL above contains ?2.
  auto statement = TRY(group_id ? prepare_with_texts(connection, sql, user_id, *group_id)
                                : prepare_with_texts(connection, sql, user_id));
  return map_photo_rows(statement);
}

}  // namespace

// The analysis columns go into a separate record first, because the LEFT JOIN yields NULL for all
// of them when a photo has no analysis row. Only after every read has succeeded is it decided
// whether the item gets metadata. Adding a column means changing kPhotoRowColumns and this chain
// at the same place.
Result<PhotoItem, std::string> read_photo_row(const DbStatement& row) {
  PhotoItem item;
  PhotoMetadata analysis;
  StrictColumnCursor cursor(row);
  cursor.read(item.photo_id)
      .read(item.group_id)
      .read(item.uploader_id)
      .read(item.uploader_name)
      .read(item.caption)
      .read(item.thumbnail_remote_url)
      .read(item.original_remote_url)
      .read(item.thumbnail_object_key)
      .read(item.original_object_key)
      .read(item.local_thumbnail_path)
      .read(item.local_original_path)
      .read(analysis.width)
      .read(analysis.height)
      .read(analysis.orientation)
      .read(analysis.aspect_ratio)
      .read(analysis.analyzed_at)
      .read(analysis.gps_latitude)
      .read(analysis.gps_longitude)
      .read(analysis.camera_make)
      .read(analysis.camera_model)
      .read(analysis.capture_device)
      .read(item.uploaded_at)
      .read(item.download_state);
  if (cursor.error()) return std::unexpected(*cursor.error());
  item.metadata = photo_analysis_from_columns(std::move(analysis));
  return item;
}

// One present value among those tested keeps the whole record, aspect ratio and analysis time
// included. A record with only an aspect ratio of 1.5 gives none; the same record with a width is
// returned unchanged.
std::optional<PhotoMetadata> photo_analysis_from_columns(PhotoMetadata columns) {
  const bool nothing_measured = !columns.width && !columns.height && !columns.orientation &&
                                !columns.gps_latitude && !columns.gps_longitude &&
                                !columns.camera_make && !columns.camera_model &&
                                !columns.capture_device;
  if (nothing_measured) return std::nullopt;
  return columns;
}

// For example " g1 ", "" and "g1" give "g1" twice; the repeat does no harm inside an IN list. A
// list of blanks only comes out empty, which the page query treats as no filter, not as a filter
// matching nothing.
std::vector<std::string> clean_group_id_filter(const std::vector<std::string>& group_ids) {
  std::vector<std::string> cleaned;
  for (const auto& id : group_ids) {
    const auto trimmed = trim_unicode_space(id);
    if (!trimmed.empty()) cleaned.emplace_back(trimmed);
  }
  return cleaned;
}

// The first row with a given path wins, which is the newest one in the order the page query uses.
// Rows without an original path are never compared, so paths a, none, a, none leave three rows.
// The set keeps its own copy of the path, so moving the row afterwards does not disturb it.
std::vector<PhotoItem> collect_photo_page_items(std::vector<PhotoItem> rows) {
  std::vector<PhotoItem> kept;
  kept.reserve(rows.size());
  std::set<std::string> seen_originals;
  for (auto& row : rows) {
    if (row.local_original_path && !seen_originals.insert(*row.local_original_path).second) {
      continue;
    }
    kept.push_back(std::move(row));
  }
  return kept;
}

Result<std::vector<PhotoItem>, std::string> map_photo_rows(DbStatement& statement) {
  return collect_rows(statement, read_photo_row);
}

// Repeated files are dropped after LIMIT has been applied, so a page may hold fewer photos than
// its limit. Offsets count database rows: if a page of 60 comes back with 58 photos, the next one
// still starts at 60. The check covers one page only, so the same file can appear again on another
// page.
Result<PhotoPage, std::string> fetch_photo_page(
    Database& database, const AppDataDirs& dirs, std::string_view user_id, std::uint32_t offset,
    std::uint32_t limit, const std::optional<std::vector<std::string>>& group_ids) {
  auto connection = TRY(database.open(dirs.db));
  const auto groups = group_ids ? clean_group_id_filter(*group_ids) : std::vector<std::string>{};

  auto total = TRY(count_matching(connection, user_id, groups));

  // photo_id last: without it, photos with the same time (every photo of a
  // local folder) could repeat or go missing from one page to the next.
  const auto filter = group_filter_sql(groups.size());
  auto statement = TRY(prepare_filtered(
      connection,
      fmt::format("SELECT {} {} LEFT JOIN photo_analysis pa ON pa.photo_id = p.photo_id{}{} "
                  "ORDER BY COALESCE(p.uploaded_at, p.updated_at, p.created_at) DESC, "
                  "p.photo_id ASC LIMIT ? OFFSET ?",
                  kPhotoRowColumns, kLivePhotosOfUser, kLivePhotoConditions, filter),
      user_id, groups));
  // The user takes 1 and the groups take the numbers after it. With two groups LIMIT is 4 and
  // OFFSET 5; with none they are 2 and 3.
  const int limit_index = static_cast<int>(groups.size()) + 2;
  // Bound as 64 bits so that kAllPhotosLimit stays a positive number; it would not fit a signed
  // 32-bit value.
  TRY(statement.bind_int64(limit_index, limit));
  TRY(statement.bind_int64(limit_index + 1, offset));
  auto rows = TRY(map_photo_rows(statement));
  return PhotoPage{collect_photo_page_items(std::move(rows)), total, offset, limit};
}

Result<std::vector<PhotoItem>, std::string> fetch_first_photo_page(Database& database,
                                                                   const AppDataDirs& dirs,
                                                                   std::string_view user_id) {
  auto page = TRY(fetch_photo_page(database, dirs, user_id, 0, kFirstPhotoPageSize, std::nullopt));
  return std::move(page.photos);
}

Result<std::vector<PhotoItem>, std::string> fetch_all_selected_photos(Database& database,
                                                                      const AppDataDirs& dirs,
                                                                      std::string_view user_id) {
  return fetch_selected(database, dirs, user_id, std::nullopt);
}

Result<std::vector<PhotoItem>, std::string> fetch_group_selected_photos(Database& database,
                                                                        const AppDataDirs& dirs,
                                                                        std::string_view user_id,
                                                                        std::string_view group_id) {
  return fetch_selected(database, dirs, user_id, group_id);
}

}  // namespace tovanel
