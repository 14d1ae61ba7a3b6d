#pragma once
// The encrypted database file: its passphrase in the credential store, and the
// opening of one connection per operation (key, pragmas, schema, migrations).
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/credential_store.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/key_cache.hpp"

namespace tovanel {

inline constexpr std::string_view kDatabaseFileName = "tovanel_desktop.db";
inline constexpr std::string_view kDatabasePassphraseAccount = "tovanel_desktop_db";
inline constexpr int kDatabaseBusyTimeoutMs = 5000;

std::filesystem::path database_file(const std::filesystem::path& db_folder);

// One per program. Holds what outlives a connection: the credential store it
// reads the passphrase from (on every open) and the cache of derived page keys.
class Database {
 public:
  explicit Database(CredentialStore& credentials) : credentials_(credentials) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A new connection to the file in `db_folder`, keyed and ready. The first open
  // of an installation makes and stores the passphrase, and creates the file.
  Result<DbConnection, std::string> open(const std::filesystem::path& db_folder);

  const DerivedKeyCache& key_cache() const { return keys_; }

  // How many rows of the tables the photo lists are read from (photos, groups,
  // selections, analyses) the connections opened here have changed: a list
  // read while it stood still is what a read now would give.
  std::uint64_t photo_list_changes() const { return photo_list_changes_.load(); }

 private:
  Result<std::string, std::string> passphrase(const std::filesystem::path& db_folder);

  CredentialStore& credentials_;
  DerivedKeyCache keys_;
  std::atomic<std::uint64_t> photo_list_changes_ = 0;
};

inline Result<DbConnection, std::string> open_database(Database& database,
                                                       const std::filesystem::path& db_folder) {
  return database.open(db_folder);
}

// Opens once at set-up, so the passphrase, the file, the schema and the migrated
// columns exist before anything else needs them.
Result<void, std::string> init_database(Database& database, const AppDataDirs& dirs);

// Opens `file` with the connection settings, keys it with `key` (as given to the
// codec; empty: no key, a plain file) and applies the pragmas, the schema and the
// migrations.
Result<DbConnection, std::string> open_connection(const std::filesystem::path& file,
                                                  std::string_view key);

// `text` as an SQL string literal: in single quotes, inner quotes doubled.
std::string sql_string_literal(std::string_view text);

}  // namespace tovanel
