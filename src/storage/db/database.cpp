#include "storage/db/database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <array>
#include <optional>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/file_lock.hpp"
#include "common/hex.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "common/uuid.hpp"
#include "storage/db/schema.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// The tables the photo lists are read from (photo_rows.cpp).
bool is_photo_list_table(std::string_view table) {
  return table == "photos" || table == "group_masters" || table == "group_selected_photos" ||
         table == "photo_analysis";
}

// The codec keeps the key-derivation salt in the first 16 bytes of the file.
std::optional<DbSalt> read_salt(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  DbSalt salt{};
  std::size_t got = 0;
  while (got < salt.size()) {
    const ssize_t n = ::read(fd.get(), salt.data() + got, salt.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return salt;
}

// The codec's raw-key form with an explicit salt: x'<key hex><salt hex>'.
std::string raw_key_text(const DbKey& key, const DbSalt& salt) {
  std::string text = "x'";
  append_hex(text, key);
  append_hex(text, salt);
  text.push_back('\'');
  return text;
}

struct SecretText {
  std::string text;
  ~SecretText() { OPENSSL_cleanse(text.data(), text.size()); }
};

Result<void, std::string> run_pragma(DbConnection& connection, std::string_view name,
                                     std::string_view value) {
  auto statement =
      TRY(connection.prepare(fmt::format("PRAGMA {}={}", name, sql_string_literal(value))));
  return statement.run();
}

bool busy(const DbConnection& connection) {
  return (sqlite3_extended_errcode(connection.handle()) & 0xff) == SQLITE_BUSY;
}

// A new file is switched by reading its first page and then writing it. The
// busy handler never runs for a read that wants to become a write, so when a
// first open elsewhere writes that page meanwhile, SQLite says "database is
// locked" at once; the statement is over then, and is tried again for as long
// as the handler would have waited.
Result<void, std::string> switch_to_wal(DbConnection& connection) {
  constexpr int kPauseMs = 10;
  for (int waited = 0;; waited += kPauseMs) {
    auto set = run_pragma(connection, "journal_mode", "WAL");
    if (set || !busy(connection) || waited >= kDatabaseBusyTimeoutMs) return set;
    sqlite3_sleep(kPauseMs);
  }
}

}  // namespace

fs::path database_file(const fs::path& db_folder) {
  return db_folder / kDatabaseFileName;
}

std::string sql_string_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

Result<DbConnection, std::string> open_connection(const fs::path& file, std::string_view key) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(
      file.c_str(), &handle,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  DbConnection connection(handle);  // closes the handle on every path, a failed open included
  if (rc != SQLITE_OK) {
    return std::unexpected(fmt::format("{}: {}", sqlite3_errstr(rc), file.string()));
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, kDatabaseBusyTimeoutMs);
  if (!key.empty() &&
      sqlite3_key_v2(handle, "main", key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
    return std::unexpected(connection.error_message());
  }
  // A wrong key or a file of another format first shows here, as "file is not a database".
  TRY(switch_to_wal(connection));
  TRY(run_pragma(connection, "synchronous", "NORMAL"));
  TRY(run_pragma(connection, "foreign_keys", "ON"));
  TRY(apply_schema(connection));
  TRY(apply_column_migrations(connection));
  return connection;
}

Result<std::string, std::string> Database::passphrase(const fs::path& db_folder) {
  auto stored = credentials_.read(kCredentialService, kDatabasePassphraseAccount);
  if (stored) return std::move(*stored);
  // Only a store that answered "no such entry" may lead to a new passphrase; a
  // store we cannot reach says nothing about whether one exists.
  if (stored.error().kind != CredentialErrorKind::NotFound) {
    return std::unexpected(stored.error().message);
  }

  const fs::path file = database_file(db_folder);
  // Two first opens, in this process or another, must not store two passphrases.
  auto lock = FileLock::acquire(db_folder / (std::string(kDatabaseFileName) + ".keylock"));
  if (!lock) return std::unexpected(fmt::format("unable to open database file: {}", file.string()));
  stored = credentials_.read(kCredentialService, kDatabasePassphraseAccount);
  if (stored) return std::move(*stored);
  if (stored.error().kind != CredentialErrorKind::NotFound) {
    return std::unexpected(stored.error().message);
  }
  std::error_code error;
  if (fs::exists(file, error) || error) {
    // A new passphrase could never open this file, and every later start would
    // fail for good; leave the file for the user to recover.
    return std::unexpected(fmt::format(
        "the database passphrase is missing from the credential store while the database file "
        "exists; no new passphrase was made and the file was left unchanged: {}",
        file.string()));
  }
  auto created = TRY(random_uuid_v4());
  if (auto written = credentials_.write(kCredentialService, kDatabasePassphraseAccount, created);
      !written) {
    return std::unexpected(written.error().message);
  }
  return created;
}

Result<DbConnection, std::string> Database::open(const fs::path& db_folder) {
  auto secret = TRY(passphrase(db_folder));
  const SecretText pass{std::move(secret)};
  const fs::path file = database_file(db_folder);
  // An existing file names its salt; with the key derived once for that salt and
  // passphrase, the codec is given the raw key and derives nothing. A new file
  // is keyed by the passphrase and the codec makes its salt.
  auto connection = [&]() -> Result<DbConnection, std::string> {
    if (const auto salt = read_salt(file)) {
      auto key = TRY(keys_.key_for(pass.text, *salt));
      const SecretText raw{raw_key_text(key, *salt)};
      OPENSSL_cleanse(key.data(), key.size());
      return open_connection(file, raw.text);
    }
    return open_connection(file, pass.text);
  }();
  // Counted from here on, so the set-up's own statements are not. A change
  // rolled back later is counted too, which only makes a kept list look stale.
  // The schema has no triggers or cascades, and no statement here empties one
  // of these tables whole, which SQLite would do without telling the hook.
  if (connection) {
    sqlite3_update_hook(
        connection->handle(),
        [](void* count, int, const char*, const char* table, sqlite3_int64) {
          if (is_photo_list_table(table)) {
            static_cast<std::atomic<std::uint64_t>*>(count)->fetch_add(1);
          }
        },
        &photo_list_changes_);
  }
  return connection;
}

Result<void, std::string> init_database(Database& database, const AppDataDirs& dirs) {
  TRY(database.open(dirs.db));
  return {};
}

}  // namespace tovanel
