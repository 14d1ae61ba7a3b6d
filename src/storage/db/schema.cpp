/*
 * Brings a database file up to the tables, indexes and columns that the queries rely on. The batch
 * creates whatever is missing by name, and the migrations then add columns to tables that were
 * there before, which CREATE TABLE IF NOT EXISTS cannot do. The batch has to run first: on a file
 * without the tables, the migrations would find no columns and their ALTER would fail. Neither
 * step begins a transaction here. Both can be repeated, because each looks at what exists before
 * it adds anything.
 */
#include "storage/db/schema.hpp"

#include <algorithm>
#include <array>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

// IF NOT EXISTS looks at the name alone, so a table that exists with fewer columns stays as it is.
// A column added here therefore also needs an entry in kColumnMigrations, or older files never get
// it. The primary keys are what the ON CONFLICT clauses of the upserts name, such as (user_id,
// device_id) for wallpaper_rotation_state; SQLite rejects such an upsert when no unique key
// matches. The indexes come last because each needs its table. Those ending in sort_order or
// cycle_order let rows of one user and group or device be read in that order.
const std::string_view kSchemaBatch = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (
  version INTEGER PRIMARY KEY,
  applied_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS kv_store (
  key TEXT PRIMARY KEY,
  value TEXT,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS members (
  uid TEXT PRIMARY KEY,
  display_name TEXT NOT NULL,
  email TEXT NOT NULL,
  phone_number TEXT,
  photo_url TEXT,
  points INTEGER NOT NULL DEFAULT 0,
  muted_groups TEXT NOT NULL DEFAULT '[]',
  is_premium INTEGER NOT NULL DEFAULT 0,
  locale TEXT,
  device_type INTEGER,
  created_at TEXT,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS group_masters (
  group_id TEXT PRIMARY KEY,
  group_name TEXT NOT NULL,
  group_description TEXT,
  user_id TEXT NOT NULL,
  group_type TEXT NOT NULL DEFAULT 'general',
  group_icon TEXT NOT NULL DEFAULT 'home',
  emoji TEXT NOT NULL DEFAULT 'home',
  cover_url TEXT,
  cover_object_key TEXT,
  local_cover_path TEXT,
  max_members INTEGER NOT NULL DEFAULT 10,
  member_count INTEGER NOT NULL DEFAULT 0,
  is_public INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  photo_count INTEGER NOT NULL DEFAULT 0,
  is_owner INTEGER NOT NULL DEFAULT 0,
  is_shared INTEGER NOT NULL DEFAULT 0,
  can_edit INTEGER NOT NULL DEFAULT 0,
  can_delete INTEGER NOT NULL DEFAULT 0,
  last_activity_at TEXT,
  event_start_date TEXT,
  event_end_date TEXT,
  created_at TEXT,
  updated_at TEXT,
  deleted_at TEXT,
  sync_state TEXT NOT NULL DEFAULT 'synced'
);
CREATE TABLE IF NOT EXISTS group_members (
  member_id TEXT PRIMARY KEY,
  group_id TEXT NOT NULL,
  owner_id TEXT,
  user_id TEXT,
  member_name TEXT,
  member_nickname TEXT,
  member_phone_number TEXT,
  role TEXT NOT NULL DEFAULT 'member',
  is_active INTEGER NOT NULL DEFAULT 1,
  is_invited INTEGER NOT NULL DEFAULT 0,
  created_at TEXT,
  updated_at TEXT,
  deleted_at TEXT,
  sync_state TEXT NOT NULL DEFAULT 'synced'
);
CREATE TABLE IF NOT EXISTS invites (
  invite_id TEXT PRIMARY KEY,
  group_id TEXT NOT NULL,
  group_name TEXT NOT NULL,
  group_emoji TEXT NOT NULL DEFAULT 'home',
  group_cover_url TEXT,
  invite_code TEXT,
  inviter_id TEXT NOT NULL,
  inviter_name TEXT,
  member_count INTEGER NOT NULL DEFAULT 0,
  expires_at TEXT NOT NULL,
  created_at TEXT,
  sync_state TEXT NOT NULL DEFAULT 'synced'
);
CREATE TABLE IF NOT EXISTS desktop_settings (
  user_id TEXT PRIMARY KEY,
  settings_json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS photos (
  photo_id TEXT PRIMARY KEY,
  group_id TEXT NOT NULL,
  uploader_id TEXT NOT NULL,
  uploader_name TEXT NOT NULL,
  uploader_photo_url TEXT,
  original_remote_url TEXT,
  thumbnail_remote_url TEXT,
  original_object_key TEXT,
  thumbnail_object_key TEXT,
  local_original_path TEXT,
  local_thumbnail_path TEXT,
  caption TEXT,
  tags TEXT NOT NULL DEFAULT '[]',
  liked_by TEXT NOT NULL DEFAULT '[]',
  comment_count INTEGER NOT NULL DEFAULT 0,
  location_name TEXT,
  latitude REAL,
  longitude REAL,
  is_ai_pick INTEGER,
  is_mine INTEGER NOT NULL DEFAULT 0,
  upload_state TEXT NOT NULL DEFAULT 'synced',
  download_state TEXT NOT NULL DEFAULT 'none',
  retry_count INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  taken_at TEXT,
  uploaded_at TEXT,
  created_at TEXT,
  updated_at TEXT,
  deleted_at TEXT
);
CREATE TABLE IF NOT EXISTS group_selected_photos (
  user_id TEXT NOT NULL,
  group_id TEXT NOT NULL,
  photo_id TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, group_id, photo_id)
);
CREATE TABLE IF NOT EXISTS wallpaper_selected_photos (
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  photo_id TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, device_id, photo_id)
);
CREATE TABLE IF NOT EXISTS photo_analysis (
  photo_id TEXT PRIMARY KEY,
  source_path TEXT,
  width INTEGER,
  height INTEGER,
  orientation TEXT,
  aspect_ratio REAL,
  file_size INTEGER,
  file_mtime TEXT,
  file_hash TEXT,
  gps_latitude REAL,
  gps_longitude REAL,
  camera_make TEXT,
  camera_model TEXT,
  capture_device TEXT,
  analyzed_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS monitor_wallpaper_cache (
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  monitor_device_path TEXT NOT NULL,
  monitor_name TEXT NOT NULL,
  monitor_order INTEGER NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  group_selection_key TEXT NOT NULL,
  photo_pool_signature TEXT NOT NULL,
  photo_id TEXT NOT NULL,
  wallpaper_mode TEXT NOT NULL,
  score REAL NOT NULL,
  aspect_score REAL NOT NULL,
  resolution_score REAL NOT NULL,
  orientation_score REAL NOT NULL,
  is_reused INTEGER NOT NULL DEFAULT 0,
  is_fallback INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, device_id, monitor_device_path)
);
CREATE TABLE IF NOT EXISTS wallpaper_rotation_state (
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  photo_pool_signature TEXT NOT NULL,
  monitor_signature TEXT NOT NULL,
  next_index INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, device_id)
);
CREATE TABLE IF NOT EXISTS wallpaper_rendered_images (
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  monitor_device_path TEXT NOT NULL,
  monitor_name TEXT NOT NULL,
  monitor_order INTEGER NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  group_selection_key TEXT NOT NULL,
  photo_pool_signature TEXT NOT NULL,
  monitor_signature TEXT NOT NULL,
  photo_id TEXT NOT NULL,
  cycle_order INTEGER NOT NULL,
  rendered_path TEXT NOT NULL,
  wallpaper_mode TEXT NOT NULL,
  score REAL NOT NULL,
  aspect_score REAL NOT NULL,
  resolution_score REAL NOT NULL,
  orientation_score REAL NOT NULL,
  is_reused INTEGER NOT NULL DEFAULT 0,
  is_fallback INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (user_id, device_id, monitor_device_path, photo_id)
);
CREATE TABLE IF NOT EXISTS media_assets (
  media_id TEXT PRIMARY KEY,
  photo_id TEXT,
  group_id TEXT,
  owner_user_id TEXT,
  media_kind TEXT NOT NULL,
  remote_url TEXT,
  object_key TEXT,
  local_path TEXT,
  byte_size INTEGER,
  checksum TEXT,
  download_state TEXT NOT NULL DEFAULT 'none',
  created_at TEXT,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS sync_queue (
  sync_id TEXT PRIMARY KEY,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  operation TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  state TEXT NOT NULL DEFAULT 'pending',
  retry_count INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_group_masters_user ON group_masters (user_id);
CREATE INDEX IF NOT EXISTS idx_group_members_group ON group_members (group_id);
CREATE INDEX IF NOT EXISTS idx_photos_group ON photos (group_id, updated_at);
CREATE INDEX IF NOT EXISTS idx_sync_queue_state ON sync_queue (state, updated_at);
CREATE INDEX IF NOT EXISTS idx_photos_wallpaper_candidates ON photos (group_id, download_state, uploaded_at);
CREATE INDEX IF NOT EXISTS idx_photos_local_thumbnail ON photos (group_id, local_thumbnail_path);
CREATE INDEX IF NOT EXISTS idx_media_assets_photo_kind ON media_assets (photo_id, media_kind);
CREATE INDEX IF NOT EXISTS idx_group_selected_photos_order ON group_selected_photos (user_id, group_id, sort_order);
CREATE INDEX IF NOT EXISTS idx_wallpaper_selected_photos_order ON wallpaper_selected_photos (user_id, device_id, sort_order);
CREATE INDEX IF NOT EXISTS idx_photo_analysis_analyzed_at ON photo_analysis (analyzed_at);
CREATE INDEX IF NOT EXISTS idx_monitor_wallpaper_cache_lookup ON monitor_wallpaper_cache (user_id, device_id, updated_at);
CREATE INDEX IF NOT EXISTS idx_wallpaper_rendered_images_cycle ON wallpaper_rendered_images (user_id, device_id, cycle_order, monitor_order);
)sql";

// Leaves version 1 recorded only after the whole batch has succeeded. It may run on a new file, a
// partly filled one or a complete one.
Result<void, std::string> apply_schema(DbConnection& connection) {
  // On failure the version row is not written, and the next call tries the whole batch again.
  if (auto created = connection.exec(kSchemaBatch); !created) return created;
  // A plain INSERT OR IGNORE would take the write lock on every open even when it
  // inserts nothing; look first, so an up-to-date file is only read.
  auto present = TRY(connection.prepare("SELECT 1 FROM schema_version WHERE version = 1"));
  // One step is enough, since version is the primary key and at most one row can match.
  auto row = TRY(present.step());
  if (row) return {};
  // OR IGNORE is still needed after the look: another connection may have inserted version 1 in
  // between, and the duplicate key must not count as a failure. The time is SQLite's UTC text.
  return connection.exec(
      "INSERT OR IGNORE INTO schema_version (version, applied_at) VALUES (1, datetime('now'))");
}

// Runs the query as given and takes column 1 of whatever it returns, so it suits table_info
// queries and no others. For a table that does not exist SQLite returns no rows, and the result is
// an empty list, not an error.
Result<std::vector<std::string>, std::string> read_table_info_column(DbConnection& connection,
                                                                     std::string_view table_query) {
  auto statement = TRY(connection.prepare(table_query));
  std::vector<std::string> names;
  while (true) {
    // A failed step ends the whole read, so a cut-off list is never taken for the full one. That
    // matters to the caller, which would add a column again if its name were lost.
    auto row = TRY(statement.step());
    if (!row) break;
    // In a table_info row, column 0 is the column's position and column 1 its name.
    auto name = statement.column_text(1);
    if (!name) return std::unexpected(std::string("table_info column name is not text"));
    names.push_back(std::move(*name));
  }
  return names;
}

namespace {

// How to look for one column and how to add it. The three texts must speak of the same table and
// column, and nothing checks that they do. With a `column` that differs from the one in `alter`,
// the first run would add the column and the next would fail on a duplicate name.
struct ColumnMigration {
  std::string_view table_query;
  std::string_view column;
  std::string_view alter;
};

// Each definition repeats the one in kSchemaBatch, so that migrated files and new files end up
// with the same column. SQLite adds a NOT NULL column only with a default that is not NULL;
// existing groups thus get a member_count of 0. The device_type column has no default and reads as
// NULL in existing members. An entry for a table that the batch does not create would fail on a
// new file.
constexpr std::array<ColumnMigration, 2> kColumnMigrations{{
    {"PRAGMA table_info(group_masters)", "member_count",
     "ALTER TABLE group_masters ADD COLUMN member_count INTEGER NOT NULL DEFAULT 0"},
    {"PRAGMA table_info(members)", "device_type",
     "ALTER TABLE members ADD COLUMN device_type INTEGER"},
}};

}  // namespace

// Takes the entries in order and stops at the first failure. Columns added before it stay, unless
// the caller has its own transaction around the call, and a later run skips them.
Result<void, std::string> apply_column_migrations(DbConnection& connection) {
  for (const auto& migration : kColumnMigrations) {
    // The names are copied out and the query has run to its end before the ALTER changes the same
    // table.
    auto names = TRY(read_table_info_column(connection, migration.table_query));
    // SQLite has no IF NOT EXISTS for ADD COLUMN, so this look is what makes a second run
    // harmless. The comparison is exact, including case, so `column` must be spelled as in the
    // CREATE TABLE.
    if (std::ranges::find(names, migration.column) != names.end()) continue;
    if (auto altered = connection.exec(migration.alter); !altered) return altered;
  }
  return {};
}

}  // namespace tovanel
