/*
 * Keeps small per-user records and the installation's device id in the database, and hands one
 * user's rows over to another. The saves are upserts, so a first save and a later one take the
 * same path. Values are bound as parameters and are not written into the SQL. Creating the device
 * id and moving rows each run inside an immediate transaction, the first because it reads before
 * it writes, the second because its updates belong together. Any error on the way returns before
 * the commit.
 */
#include "storage/db/user_records.hpp"

#include <sqlite3.h>

#include <array>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unicode_space.hpp"
#include "common/uuid.hpp"
#include "storage/db/row_reader.hpp"

namespace tovanel {

namespace {

// Binds the texts to ?1, ?2, ... and runs the statement to its end.
template <typename... Texts>
Result<void, std::string> run_with_texts(DbConnection& connection, std::string_view sql,
                                         const Texts&... texts) {
  auto statement = TRY(connection.prepare(sql));
  // SQLite counts parameters from 1, and the index is raised before each use.
  int index = 0;
  // Starts out as success, so the first text gets bound; after a failure the remaining binds are
  // skipped and that first error is kept. The texts must match the placeholders in number, since
  // SQLite reads an unbound one as NULL.
  Result<void, std::string> bound;
  ((bound = bound ? statement.bind_text(++index, texts) : bound), ...);
  if (!bound) return bound;
  return statement.run();
}

}  // namespace

Result<std::optional<DesktopSettings>, SettingsReadError> fetch_desktop_settings(
    Database& database, const AppDataDirs& dirs, std::string_view user_id) {
  // Tags the error with its kind. Everything up to and including the step is Database; once a row
  // is there, a bad value in it is Record.
  const auto failed = [](SettingsReadError::Kind kind, std::string message) {
    return std::unexpected(SettingsReadError{kind, std::move(message)});
  };
  using enum SettingsReadError::Kind;
  auto connection = database.open(dirs.db);
  // Here Database is the enumerator, which the `using enum` puts in front of the class of the same
  // name.
  if (!connection) return failed(Database, std::move(connection.error()));
  auto statement =
      connection->prepare("SELECT settings_json FROM desktop_settings WHERE user_id = ?1");
  if (!statement) return failed(Database, std::move(statement.error()));
  if (auto bound = statement->bind_text(1, user_id); !bound) {
    return failed(Database, std::move(bound.error()));
  }
  auto row = statement->step();
  if (!row) return failed(Database, std::move(row.error()));
  // The step worked but found nothing, which is a user without settings and not an error.
  if (!*row) return std::optional<DesktopSettings>();
  auto text = column_text_required(*statement, 0);
  if (!text) return failed(Record, std::move(text.error()));
  auto settings = parse_desktop_settings_json(*text);
  if (!settings) return failed(Record, std::move(settings.error()));
  return std::optional<DesktopSettings>(std::move(*settings));
}

Result<void, std::string> save_desktop_settings(Database& database, const AppDataDirs& dirs,
                                                std::string_view user_id,
                                                const DesktopSettings& settings) {
  auto connection = TRY(database.open(dirs.db));
  // Serialized before anything is written, so settings that cannot be serialized leave the stored
  // row as it was.
  auto text = TRY(serialize_desktop_settings(settings));
  // In the update part, `excluded` is the row the INSERT tried to add, so both ways store the same
  // text and time.
  return run_with_texts(connection,
                        "INSERT INTO desktop_settings (user_id, settings_json, updated_at) "
                        "VALUES (?1, ?2, datetime('now')) ON CONFLICT(user_id) DO UPDATE SET "
                        "settings_json = excluded.settings_json, updated_at = excluded.updated_at",
                        user_id, text);
}

namespace {

// The stored device id; none when there is no row or its value is blank.
Result<std::optional<std::string>, std::string> stored_device_id(DbConnection& connection) {
  auto statement =
      TRY(connection.prepare("SELECT value FROM kv_store WHERE key = 'local_device_id'"));
  auto row = TRY(statement.step());
  if (!row) return std::nullopt;
  // Only text is accepted: a NULL value is an error, and no new id replaces it.
  auto stored = TRY(column_text_required(statement, 0));
  if (is_blank(stored)) return std::nullopt;
  return stored;
}

}  // namespace

Result<std::string, std::string> get_or_create_local_device_id(
    Database& database, const std::filesystem::path& db_folder) {
  auto connection = TRY(database.open(db_folder));
  // Once the id exists, reading it takes no write lock.
  auto stored = stored_device_id(connection);
  if (!stored) return failure_of(stored);
  // The outer value is the result, the inner one the optional id.
  if (*stored) return std::move(**stored);
  // Look again and create under one write lock: two first callers must not
  // each make an id and go on with one that is not the stored one.
  auto transaction = TRY(DbTransaction::begin_immediate(connection));
  stored = stored_device_id(connection);
  if (!stored) return failure_of(stored);
  // Another caller created the id between the two looks. Nothing was written in this transaction,
  // so there is nothing to commit.
  if (*stored) return std::move(**stored);
  auto id = TRY(random_uuid_v4());
  // A blank value still occupies the key, so a plain INSERT would fail; the upsert overwrites it.
  TRY(run_with_texts(connection,
                     "INSERT INTO kv_store (key, value, updated_at) VALUES "
                     "('local_device_id', ?1, datetime('now')) ON CONFLICT(key) DO "
                     "UPDATE SET value = excluded.value, updated_at = "
                     "excluded.updated_at",
                     id));
  // The id is handed out only after the commit, so no caller goes on with one that was not stored.
  TRY(transaction.commit());
  return id;
}

std::optional<std::uint8_t> fetch_member_device_type(Database& database, const AppDataDirs& dirs,
                                                     std::string_view user_id) {
  auto connection = database.open(dirs.db);
  if (!connection) return std::nullopt;
  auto statement = connection->prepare("SELECT device_type FROM members WHERE uid = ?1");
  if (!statement || !statement->bind_text(1, user_id)) return std::nullopt;
  auto row = statement->step();
  // The type is checked because SQLite would read NULL or a text like 'abc' as the integer 0,
  // which is a valid result here.
  if (!row || !*row || statement->column_type(0) != SQLITE_INTEGER) return std::nullopt;
  const std::int64_t value = statement->column_int64(0);
  // Without this check the cast would turn 256 into 0.
  if (value < 0 || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

Result<void, std::string> save_member_device_type(Database& database, const AppDataDirs& dirs,
                                                  std::string_view user_id,
                                                  std::uint8_t device_type) {
  auto connection = TRY(database.open(dirs.db));
  // The name and e-mail must be given because members declares them NOT NULL without a default.
  // For an existing member the update part leaves both alone.
  auto statement = TRY(
      connection.prepare("INSERT INTO members (uid, display_name, email, device_type, updated_at) "
                         "VALUES (?1, '', '', ?2, datetime('now')) ON CONFLICT(uid) DO UPDATE SET "
                         "device_type = excluded.device_type, updated_at = datetime('now')"));
  if (auto bound = statement.bind_text(1, user_id); !bound) return bound;
  if (auto bound = statement.bind_int64(2, device_type); !bound) return bound;
  return statement.run();
}

Result<void, std::string> migrate_guest_data(Database& database, const AppDataDirs& dirs,
                                             std::string_view from, std::string_view to) {
  // Fixed names only: no outside text reaches the SQL.
  static constexpr std::array<std::string_view, 8> kMoves{
      "UPDATE OR IGNORE group_masters SET user_id = ?1 WHERE user_id = ?2",
      "UPDATE OR IGNORE group_selected_photos SET user_id = ?1 WHERE user_id = ?2",
      "UPDATE OR IGNORE desktop_settings SET user_id = ?1 WHERE user_id = ?2",
      "UPDATE OR IGNORE wallpaper_selected_photos SET user_id = ?1 WHERE user_id = ?2",
      "UPDATE OR IGNORE wallpaper_rotation_state SET user_id = ?1 WHERE user_id = ?2",
      "UPDATE OR IGNORE monitor_wallpaper_cache SET user_id = ?1 WHERE user_id = ?2",
      "UPDATE OR IGNORE wallpaper_rendered_images SET user_id = ?1 WHERE user_id = ?2",
      "UPDATE OR IGNORE photos SET uploader_id = ?1 WHERE uploader_id = ?2",
  };
  auto connection = TRY(database.open(dirs.db));
  auto transaction = TRY(DbTransaction::begin_immediate(connection));
  for (const auto sql : kMoves) {
    // The new owner is ?1 and the old one ?2, hence `to` before `from`. OR IGNORE skips a row
    // whose new key is taken: if both users have desktop settings, the row of `from` stays where
    // it is. In group_masters and photos the user is not part of the key, so there the change
    // cannot collide.
    if (auto moved = run_with_texts(connection, sql, to, from); !moved) return moved;
  }
  // Reached only when all eight updates have succeeded.
  return transaction.commit();
}

}  // namespace tovanel
