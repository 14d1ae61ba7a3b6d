/*
 * Stores what the wallpaper rotation needs for each user and device: the place in the rotation,
 * the rendered images and the picture chosen per monitor. The last two are driven by pairs of a
 * column list and a tuple of member pointers, which must keep the same order. Reading runs the
 * tuple through a ColumnCursor and saving runs it through a BindCursor, so both follow one
 * description. A save of either replaces the whole set of that user and device in one transaction,
 * while the rotation state is a single upserted row. Paths are compared as normalized text.
 */
#include "storage/db/wallpaper_records.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

namespace {

// A row's columns are named once, here, for the reads and the INSERT alike.
constexpr std::string_view kRenderedImageColumnList =
    "monitor_device_path, monitor_name, monitor_order, width, height, group_selection_key, "
    "photo_pool_signature, monitor_signature, photo_id, cycle_order, rendered_path, "
    "wallpaper_mode, score, aspect_score, resolution_score, orientation_score, is_reused, "
    "is_fallback, updated_at";

// The list above without monitor_signature, cycle_order and rendered_path. In both lists
// updated_at must stay last, because read_row reads it after the tuple's fields and
// device_row_insert puts its value at the end.
constexpr std::string_view kMonitorCacheColumnList =
    "monitor_device_path, monitor_name, monitor_order, width, height, group_selection_key, "
    "photo_pool_signature, photo_id, wallpaper_mode, score, aspect_score, resolution_score, "
    "orientation_score, is_reused, is_fallback, updated_at";

// The fields both rows have, around the row's own (`own`), in the order of
// the row's columns; updated_at, which the database sets, is left out.
template <typename Row, typename... Own>
constexpr auto wallpaper_row_fields(Own Row::*... own) {
  // The row's own fields stand between photo_pool_signature and wallpaper_mode because that is
  // their place in the column lists. A field moved here must move there too.
  return std::tuple{&Row::monitor_device_path,
                    &Row::monitor_name,
                    &Row::monitor_order,
                    &Row::width,
                    &Row::height,
                    &Row::group_selection_key,
                    &Row::photo_pool_signature,
                    own...,
                    &Row::wallpaper_mode,
                    &Row::score,
                    &Row::aspect_score,
                    &Row::resolution_score,
                    &Row::orientation_score,
                    &Row::is_reused,
                    &Row::is_fallback};
}

// Seven shared fields, these four and seven more shared ones make 18, for a list of 19 columns.
// The four must keep the order they have in the list.
constexpr auto kRenderedImageFields = wallpaper_row_fields<RenderedImageRow>(
    &RenderedImageRow::monitor_signature, &RenderedImageRow::photo_id,
    &RenderedImageRow::cycle_order, &RenderedImageRow::rendered_path);
constexpr auto kMonitorCacheFields =
    wallpaper_row_fields<MonitorCacheRow>(&MonitorCacheRow::photo_id);

// A field for every column but updated_at.
template <typename Fields>
constexpr bool names_every_field(std::string_view columns, const Fields&) {
  // Commas are one fewer than columns, and updated_at is the one column without a field, so the
  // two counts agree: 15 commas and 15 fields for the monitor cache. Only the number is compared.
  // Two swapped names would still compile, and their values would then land in each other's
  // fields.
  return static_cast<std::size_t>(std::ranges::count(columns, ',')) == std::tuple_size_v<Fields>;
}
static_assert(names_every_field(kRenderedImageColumnList, kRenderedImageFields));
static_assert(names_every_field(kMonitorCacheColumnList, kMonitorCacheFields));

}  // namespace

// A SELECT for read_rendered_image_row must start with exactly this list, since the fields are
// read by position from column 0.
const std::string_view kRenderedImageColumns = kRenderedImageColumnList;
const std::string_view kMonitorCacheColumns = kMonitorCacheColumnList;

namespace {

// Reads the columns 0, 1, 2, ... into the given fields in turn and stops at the
// first that does not convert.
class ColumnCursor {
 public:
  // Holds a reference, so the statement must outlive the cursor and stay on the same row while it
  // reads. The overload follows the field's type, and a field of a type without one does not
  // compile.
  explicit ColumnCursor(const DbStatement& row) : row_(row) {}

  void read(std::string& out) { take(column_text_required(row_, next_++), out); }
  // Keeps the low 32 bits of the stored integer, unlike the StrictColumnCursor, which refuses a
  // value out of range.
  void read(std::uint32_t& out) { take(column_u32(row_, next_++), out); }
  void read(double& out) { take(column_real(row_, next_++), out); }
  void read(bool& out) { take(column_truth(row_, next_++), out); }
  const std::optional<std::string>& error() const { return error_; }

 private:
  template <typename T>
  void take(Result<T, std::string> value, T& out) {
    // By now the column has been read even after an earlier failure; its outcome is dropped here,
    // so the first error is the one reported and later fields keep their values.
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

// The row's fields from the columns 0, 1, 2, ..., updated_at last.
template <typename Row, typename Fields>
Result<Row, std::string> read_row(const DbStatement& statement, const Fields& fields) {
  Row row;
  ColumnCursor cursor(statement);
  // The comma fold runs from left to right, which is what ties the first pointer to column 0, the
  // second to column 1 and so on.
  std::apply([&](auto... field) { (cursor.read(row.*field), ...); }, fields);
  cursor.read(row.updated_at);
  // Checked once at the end, as the cursor remembers the first error. A partly filled row is never
  // returned.
  if (cursor.error()) return std::unexpected(*cursor.error());
  return row;
}

// Binds the given values to ?1, ?2, ... in turn and keeps the first failure.
class BindCursor {
 public:
  explicit BindCursor(DbStatement& statement) : statement_(statement) {}

  // Texts must come as std::string or std::string_view. A plain character pointer would pick the
  // bool overload, because that conversion is built in and the one to a view is not.
  void bind(std::string_view text) { take(statement_.bind_text(next_++, text)); }
  void bind(std::uint32_t value) {
    take(statement_.bind_int64(next_++, static_cast<std::int64_t>(value)));
  }
  void bind(double value) { take(statement_.bind_double(next_++, value)); }
  void bind(bool value) { take(statement_.bind_int64(next_++, value ? 1 : 0)); }
  const Result<void, std::string>& result() const { return result_; }

 private:
  void take(Result<void, std::string> bound) {
    // Later binds are still attempted after a failure, but their outcome does not replace the
    // first error.
    if (result_ && !bound) result_ = std::move(bound);
  }

  DbStatement& statement_;
  // SQLite numbers parameters from 1, while the result columns in ColumnCursor start at 0.
  int next_ = 1;
  Result<void, std::string> result_;
};

// `sql` prepared with the user id as ?1 and the device id as ?2.
Result<DbStatement, std::string> prepare_for_device(DbConnection& connection, std::string_view sql,
                                                    std::string_view user_id,
                                                    std::string_view device_id) {
  auto statement = TRY(connection.prepare(sql));
  TRY(statement.bind_text(1, user_id));
  TRY(statement.bind_text(2, device_id));
  return statement;
}

}  // namespace

Result<std::optional<RotationState>, std::string> fetch_rotation_state(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id) {
  auto connection = TRY(database.open(db_folder));
  auto statement = TRY(prepare_for_device(
      connection,
      "SELECT photo_pool_signature, monitor_signature, next_index FROM wallpaper_rotation_state "
      "WHERE user_id = ?1 AND device_id = ?2",
      user_id, device_id));
  auto found = TRY(statement.step());
  if (!found) return std::optional<RotationState>();
  auto pool = TRY(column_text_required(statement, 0));
  auto monitors = TRY(column_text_required(statement, 1));
  auto index = TRY(column_integer_required(statement, 2));
  // A negative index is read as 0. Cast directly, -1 would become 18446744073709551615.
  return RotationState{std::move(pool), std::move(monitors),
                       index < 0 ? 0 : static_cast<std::uint64_t>(index)};
}

// Creates or overwrites the one row of this user and device. The index is stored as a signed
// 64-bit integer, so one above 9223372036854775807 turns negative and fetch_rotation_state gives
// back 0.
Result<void, std::string> save_rotation_state(Database& database,
                                              const std::filesystem::path& db_folder,
                                              std::string_view user_id, std::string_view device_id,
                                              std::string_view photo_pool_signature,
                                              std::string_view monitor_signature,
                                              std::uint64_t next_index) {
  auto connection = TRY(database.open(db_folder));
  auto statement = TRY(connection.prepare(
      "INSERT INTO wallpaper_rotation_state (user_id, device_id, photo_pool_signature, "
      "monitor_signature, next_index, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, datetime('now')) "
      "ON CONFLICT(user_id, device_id) DO UPDATE SET photo_pool_signature = "
      "excluded.photo_pool_signature, monitor_signature = excluded.monitor_signature, "
      "next_index = excluded.next_index, updated_at = excluded.updated_at"));
  // The braces run all five binds, in order, before the loop looks at the first result. Nothing is
  // executed unless all of them succeeded.
  for (auto bound :
       {statement.bind_text(1, user_id), statement.bind_text(2, device_id),
        statement.bind_text(3, photo_pool_signature), statement.bind_text(4, monitor_signature),
        statement.bind_int64(5, static_cast<std::int64_t>(next_index))}) {
    if (!bound) return bound;
  }
  return statement.run();
}

Result<std::vector<RenderedImageRow>, std::string> fetch_rendered_images(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id) {
  auto connection = TRY(database.open(db_folder));
  // Only the constant column list is formatted into the SQL; the ids are bound. The rows come back
  // candidate by candidate, and within one candidate by monitor, with the name deciding between
  // equal monitor orders.
  auto statement = TRY(prepare_for_device(
      connection,
      fmt::format("SELECT {} FROM wallpaper_rendered_images WHERE user_id = ?1 AND device_id = ?2 "
                  "ORDER BY cycle_order ASC, monitor_order ASC, monitor_name ASC",
                  kRenderedImageColumns),
      user_id, device_id));
  std::vector<RenderedImageRow> rows;
  while (true) {
    auto next = TRY(statement.step());
    if (!next) return rows;
    // One unreadable row fails the whole fetch, and the rows read so far are dropped.
    auto row = TRY(read_rendered_image_row(statement));
    rows.push_back(std::move(row));
  }
}

namespace {

// "INSERT INTO table (user_id, device_id, columns) VALUES (?1, ?2, ...,
// datetime('now'))": a placeholder for the ids and each of `field_count`
// fields, then updated_at, the last of `columns`.
std::string device_row_insert(std::string_view table, std::string_view columns,
                              std::size_t field_count) {
  std::string values;
  // Each placeholder brings its own comma, so datetime('now') can follow directly. With 15 fields
  // this gives ?1 to ?17, and with the time 18 values for the two ids and 16 columns.
  for (std::size_t i = 1; i <= field_count + 2; ++i) values += fmt::format("?{}, ", i);
  return fmt::format("INSERT INTO {} (user_id, device_id, {}) VALUES ({}datetime('now'))", table,
                     columns, values);
}

// Deletes the user's and device's rows of `table`, then inserts what
// `as_stored` makes of each of `rows`, all in one transaction.
template <typename Row, typename Fields, typename AsStored>
Result<void, std::string> replace_device_rows(Database& database,
                                              const std::filesystem::path& db_folder,
                                              std::string_view user_id, std::string_view device_id,
                                              std::string_view table, std::string_view columns,
                                              const Fields& fields, const std::vector<Row>& rows,
                                              AsStored as_stored) {
  auto connection = TRY(database.open(db_folder));
  // The lock is taken before the delete, so no other writer gets in between the delete and the
  // inserts. An error on the way returns without the commit.
  auto transaction = TRY(DbTransaction::begin_immediate(connection));
  auto removal = TRY(prepare_for_device(
      connection, fmt::format("DELETE FROM {} WHERE user_id = ?1 AND device_id = ?2", table),
      user_id, device_id));
  // Clearing first drops rows that are not in the new set, such as those of a monitor no longer
  // listed, and frees the keys for the plain INSERT. With empty `rows` this is all that happens,
  // and the device ends up with none.
  if (auto removed = removal.run(); !removed) return removed;
  auto statement =
      TRY(connection.prepare(device_row_insert(table, columns, std::tuple_size_v<Fields>)));
  for (const Row& row : rows) {
    // SQLite refuses new bindings on a statement that has run and was not reset. Before the first
    // row this changes nothing.
    statement.reset();
    // A named copy, so that the texts bound from it still exist when the statement runs.
    const Row stored = as_stored(row);
    BindCursor cursor(statement);
    // The ids are bound again for each row because a new cursor starts at ?1, and the fields have
    // to begin at ?3.
    cursor.bind(user_id);
    cursor.bind(device_id);
    std::apply([&](auto... field) { (cursor.bind(stored.*field), ...); }, fields);
    if (!cursor.result()) return cursor.result();
    // Two rows with the same key fail here and end the save. For the monitor cache that is one
    // monitor path given twice, for rendered images the same path with the same photo.
    if (auto inserted = statement.run(); !inserted) return inserted;
  }
  return transaction.commit();
}

}  // namespace

// The group key, both signatures and the cycle order of the given rows are ignored and replaced by
// the arguments, and updated_at by the database's time. The caller's rows are not changed, since
// each is copied first.
Result<void, std::string> save_rendered_images(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id, std::string_view group_selection_key,
    std::string_view photo_pool_signature, std::string_view monitor_signature,
    const std::vector<RenderedImageRow>& rows, const std::vector<std::string>& candidate_ids) {
  std::unordered_map<std::string_view, std::size_t> positions;
  // The keys are views into `candidate_ids`, which lives through the whole call. For an id that
  // occurs twice the later position wins: with a, b, a the position of a is 2.
  for (std::size_t i = 0; i < candidate_ids.size(); ++i) positions[candidate_ids[i]] = i;
  return replace_device_rows(
      database, db_folder, user_id, device_id, "wallpaper_rendered_images",
      kRenderedImageColumnList, kRenderedImageFields, rows, [&](RenderedImageRow row) {
        const auto found = positions.find(row.photo_id);
        row.group_selection_key = group_selection_key;
        row.photo_pool_signature = photo_pool_signature;
        row.monitor_signature = monitor_signature;
        // A photo that is not among the candidates gets 0, the same as the first candidate, so it
        // sorts to the front with it.
        row.cycle_order = static_cast<std::uint32_t>(found == positions.end() ? 0 : found->second);
        return row;
      });
}

Result<void, std::string> save_monitor_wallpaper_cache(
    Database& database, const std::filesystem::path& db_folder, std::string_view user_id,
    std::string_view device_id, std::string_view group_selection_key,
    std::string_view photo_pool_signature, const std::vector<MonitorCacheRow>& rows) {
  return replace_device_rows(database, db_folder, user_id, device_id, "monitor_wallpaper_cache",
                             kMonitorCacheColumnList, kMonitorCacheFields, rows,
                             [&](MonitorCacheRow row) {
                               // The arguments replace these two fields in the copy, so all rows
                               // of one save share them whatever the caller's rows held.
                               row.group_selection_key = group_selection_key;
                               row.photo_pool_signature = photo_pool_signature;
                               return row;
                             });
}

Result<RenderedImageRow, std::string> read_rendered_image_row(const DbStatement& row) {
  return read_row<RenderedImageRow>(row, kRenderedImageFields);
}

// Needs a row selected with kMonitorCacheColumns from column 0 on.
Result<MonitorCacheRow, std::string> read_monitor_cache_row(const DbStatement& row) {
  return read_row<MonitorCacheRow>(row, kMonitorCacheFields);
}

// Lowers A to Z only and turns backslashes into slashes, so C:\Photos\A.JPG becomes
// c:/photos/a.jpg. Bytes outside ASCII pass unchanged, which keeps UTF-8 text intact but leaves
// accented capitals different from their small letters.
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

// Compares text without asking the file system: a doubled slash, a ".." or a link makes two paths
// to one file unequal.
bool same_local_path(std::string_view a, std::string_view b) {
  return normalize_path_for_compare(a) == normalize_path_for_compare(b);
}

}  // namespace tovanel
