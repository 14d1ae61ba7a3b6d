#include "storage/db/wallpaper_records.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <unordered_map>

#include "common/failure_of.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

const std::string_view kRenderedImageColumns =
    "monitor_device_path, monitor_name, monitor_order, width, height, group_selection_key, "
    "photo_pool_signature, monitor_signature, photo_id, cycle_order, rendered_path, "
    "wallpaper_mode, score, aspect_score, resolution_score, orientation_score, is_reused, "
    "is_fallback, updated_at";

const std::string_view kMonitorCacheColumns =
    "monitor_device_path, monitor_name, monitor_order, width, height, group_selection_key, "
    "photo_pool_signature, photo_id, wallpaper_mode, score, aspect_score, resolution_score, "
    "orientation_score, is_reused, is_fallback, updated_at";

namespace {

// Reads the columns 0, 1, 2, ... into the given fields in turn and stops at the
// first that does not convert.
class ColumnCursor {
 public:
  explicit ColumnCursor(const DbStatement& row) : row_(row) {}

  void read(std::string& out) { take(column_text_required(row_, next_++), out); }
  void read(std::uint32_t& out) { take(column_u32(row_, next_++), out); }
  void read(double& out) { take(column_real(row_, next_++), out); }
  void read(bool& out) { take(column_truth(row_, next_++), out); }
  const std::optional<std::string>& error() const { return error_; }

 private:
  template <typename T>
  void take(Result<T, std::string> value, T& out) {
    if (error_) return;
    if (!value) {
      error_ = std::move(value.error());
      return;
    }
    out = std::move(*value);
  }

  const DbStatement& row_;
  int next_ = 0;
  std::optional<std::string> error_;
};

template <typename Row, typename... Fields>
Result<Row, std::string> read_row(const DbStatement& statement, Row row, Fields Row::*... fields) {
  ColumnCursor cursor(statement);
  (cursor.read(row.*fields), ...);
  if (cursor.error()) return std::unexpected(*cursor.error());
  return row;
}

// `sql` prepared with the user id as ?1 and the device id as ?2.
Result<DbStatement, std::string> prepare_for_device(DbConnection& connection, std::string_view sql,
                                                    std::string_view user_id,
                                                    std::string_view device_id) {
  auto statement = connection.prepare(sql);
  if (!statement) return failure_of(statement);
  if (auto bound = statement->bind_text(1, user_id); !bound) return failure_of(bound);
  if (auto bound = statement->bind_text(2, device_id); !bound) return failure_of(bound);
  return statement;
}

}  // namespace

Result<std::optional<RotationState>, std::string> fetch_rotation_state(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id) {
  auto connection = database.open(db_folder);
  if (!connection) return failure_of(connection);
  auto statement = prepare_for_device(
      *connection,
      "SELECT photo_pool_signature, monitor_signature, next_index FROM wallpaper_rotation_state "
      "WHERE user_id = ?1 AND device_id = ?2",
      user_id, device_id);
  if (!statement) return failure_of(statement);
  auto found = statement->step();
  if (!found) return failure_of(found);
  if (!*found) return std::optional<RotationState>();
  auto pool = column_text_required(*statement, 0);
  if (!pool) return failure_of(pool);
  auto monitors = column_text_required(*statement, 1);
  if (!monitors) return failure_of(monitors);
  auto index = column_integer_required(*statement, 2);
  if (!index) return failure_of(index);
  return RotationState{std::move(*pool), std::move(*monitors),
                       *index < 0 ? 0 : static_cast<std::uint64_t>(*index)};
}

Result<void, std::string> save_rotation_state(Database& database,
                                              const std::filesystem::path& db_folder,
                                              std::string_view user_id, std::string_view device_id,
                                              std::string_view photo_pool_signature,
                                              std::string_view monitor_signature,
                                              std::uint64_t next_index) {
  auto connection = database.open(db_folder);
  if (!connection) return failure_of(connection);
  auto statement = connection->prepare(
      "INSERT INTO wallpaper_rotation_state (user_id, device_id, photo_pool_signature, "
      "monitor_signature, next_index, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, datetime('now')) "
      "ON CONFLICT(user_id, device_id) DO UPDATE SET photo_pool_signature = "
      "excluded.photo_pool_signature, monitor_signature = excluded.monitor_signature, "
      "next_index = excluded.next_index, updated_at = excluded.updated_at");
  if (!statement) return failure_of(statement);
  for (auto bound :
       {statement->bind_text(1, user_id), statement->bind_text(2, device_id),
        statement->bind_text(3, photo_pool_signature), statement->bind_text(4, monitor_signature),
        statement->bind_int64(5, static_cast<std::int64_t>(next_index))}) {
    if (!bound) return bound;
  }
  return statement->run();
}

Result<std::vector<RenderedImageRow>, std::string> fetch_rendered_images(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id) {
  auto connection = database.open(db_folder);
  if (!connection) return failure_of(connection);
  auto statement = prepare_for_device(
      *connection,
      fmt::format("SELECT {} FROM wallpaper_rendered_images WHERE user_id = ?1 AND device_id = ?2 "
                  "ORDER BY cycle_order ASC, monitor_order ASC, monitor_name ASC",
                  kRenderedImageColumns),
      user_id, device_id);
  if (!statement) return failure_of(statement);
  std::vector<RenderedImageRow> rows;
  while (true) {
    auto next = statement->step();
    if (!next) return failure_of(next);
    if (!*next) return rows;
    auto row = read_rendered_image_row(*statement);
    if (!row) return failure_of(row);
    rows.push_back(std::move(*row));
  }
}

namespace {

Result<void, std::string> first_failure(std::initializer_list<Result<void, std::string>> results) {
  for (const auto& result : results) {
    if (!result) return result;
  }
  return {};
}

// Deletes the user's and device's rows of `table`, then runs `insert` once per
// row through `bind_row`, all in one transaction.
template <typename Row, typename BindRow>
Result<void, std::string> replace_device_rows(Database& database,
                                              const std::filesystem::path& db_folder,
                                              std::string_view user_id, std::string_view device_id,
                                              std::string_view table, std::string_view insert,
                                              const std::vector<Row>& rows, BindRow bind_row) {
  auto connection = database.open(db_folder);
  if (!connection) return failure_of(connection);
  auto transaction = DbTransaction::begin_immediate(*connection);
  if (!transaction) return failure_of(transaction);
  auto removal = prepare_for_device(
      *connection, fmt::format("DELETE FROM {} WHERE user_id = ?1 AND device_id = ?2", table),
      user_id, device_id);
  if (!removal) return failure_of(removal);
  if (auto removed = removal->run(); !removed) return removed;
  auto statement = connection->prepare(insert);
  if (!statement) return failure_of(statement);
  for (const Row& row : rows) {
    statement->reset();
    if (auto bound = bind_row(*statement, row); !bound) return bound;
    if (auto inserted = statement->run(); !inserted) return inserted;
  }
  return transaction->commit();
}

std::int64_t as_int(std::uint32_t value) {
  return static_cast<std::int64_t>(value);
}
std::int64_t as_int(bool value) {
  return value ? 1 : 0;
}

}  // namespace

Result<void, std::string> save_rendered_images(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id, std::string_view group_selection_key,
    std::string_view photo_pool_signature, std::string_view monitor_signature,
    const std::vector<RenderedImageRow>& rows, const std::vector<std::string>& candidate_ids) {
  std::unordered_map<std::string_view, std::size_t> positions;
  for (std::size_t i = 0; i < candidate_ids.size(); ++i) positions[candidate_ids[i]] = i;
  return replace_device_rows(
      database, db_folder, user_id, device_id, "wallpaper_rendered_images",
      "INSERT INTO wallpaper_rendered_images (user_id, device_id, monitor_device_path, "
      "monitor_name, monitor_order, width, height, group_selection_key, photo_pool_signature, "
      "monitor_signature, photo_id, cycle_order, rendered_path, wallpaper_mode, score, "
      "aspect_score, resolution_score, orientation_score, is_reused, is_fallback, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
      "?19, ?20, datetime('now'))",
      rows, [&](DbStatement& s, const RenderedImageRow& row) {
        const auto found = positions.find(row.photo_id);
        const std::size_t cycle = found == positions.end() ? 0 : found->second;
        return first_failure({
            s.bind_text(1, user_id),
            s.bind_text(2, device_id),
            s.bind_text(3, row.monitor_device_path),
            s.bind_text(4, row.monitor_name),
            s.bind_int64(5, as_int(row.monitor_order)),
            s.bind_int64(6, as_int(row.width)),
            s.bind_int64(7, as_int(row.height)),
            s.bind_text(8, group_selection_key),
            s.bind_text(9, photo_pool_signature),
            s.bind_text(10, monitor_signature),
            s.bind_text(11, row.photo_id),
            s.bind_int64(12, static_cast<std::int64_t>(cycle)),
            s.bind_text(13, row.rendered_path),
            s.bind_text(14, row.wallpaper_mode),
            s.bind_double(15, row.score),
            s.bind_double(16, row.aspect_score),
            s.bind_double(17, row.resolution_score),
            s.bind_double(18, row.orientation_score),
            s.bind_int64(19, as_int(row.is_reused)),
            s.bind_int64(20, as_int(row.is_fallback)),
        });
      });
}

Result<void, std::string> save_monitor_wallpaper_cache(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id, std::string_view group_selection_key,
    std::string_view photo_pool_signature, const std::vector<MonitorCacheRow>& rows) {
  return replace_device_rows(
      database, db_folder, user_id, device_id, "monitor_wallpaper_cache",
      "INSERT INTO monitor_wallpaper_cache (user_id, device_id, monitor_device_path, "
      "monitor_name, monitor_order, width, height, group_selection_key, photo_pool_signature, "
      "photo_id, wallpaper_mode, score, aspect_score, resolution_score, orientation_score, "
      "is_reused, is_fallback, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
      "?12, ?13, ?14, ?15, ?16, ?17, datetime('now'))",
      rows, [&](DbStatement& s, const MonitorCacheRow& row) {
        return first_failure({
            s.bind_text(1, user_id),
            s.bind_text(2, device_id),
            s.bind_text(3, row.monitor_device_path),
            s.bind_text(4, row.monitor_name),
            s.bind_int64(5, as_int(row.monitor_order)),
            s.bind_int64(6, as_int(row.width)),
            s.bind_int64(7, as_int(row.height)),
            s.bind_text(8, group_selection_key),
            s.bind_text(9, photo_pool_signature),
            s.bind_text(10, row.photo_id),
            s.bind_text(11, row.wallpaper_mode),
            s.bind_double(12, row.score),
            s.bind_double(13, row.aspect_score),
            s.bind_double(14, row.resolution_score),
            s.bind_double(15, row.orientation_score),
            s.bind_int64(16, as_int(row.is_reused)),
            s.bind_int64(17, as_int(row.is_fallback)),
        });
      });
}

Result<RenderedImageRow, std::string> read_rendered_image_row(const DbStatement& row) {
  using R = RenderedImageRow;
  return read_row(row, R{}, &R::monitor_device_path, &R::monitor_name, &R::monitor_order, &R::width,
                  &R::height, &R::group_selection_key, &R::photo_pool_signature,
                  &R::monitor_signature, &R::photo_id, &R::cycle_order, &R::rendered_path,
                  &R::wallpaper_mode, &R::score, &R::aspect_score, &R::resolution_score,
                  &R::orientation_score, &R::is_reused, &R::is_fallback, &R::updated_at);
}

Result<MonitorCacheRow, std::string> read_monitor_cache_row(const DbStatement& row) {
  using M = MonitorCacheRow;
  return read_row(row, M{}, &M::monitor_device_path, &M::monitor_name, &M::monitor_order, &M::width,
                  &M::height, &M::group_selection_key, &M::photo_pool_signature, &M::photo_id,
                  &M::wallpaper_mode, &M::score, &M::aspect_score, &M::resolution_score,
                  &M::orientation_score, &M::is_reused, &M::is_fallback, &M::updated_at);
}

std::string normalize_path_for_compare(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool same_local_path(std::string_view a, std::string_view b) {
  return normalize_path_for_compare(a) == normalize_path_for_compare(b);
}

}  // namespace tovanel
