// The compiled SQLCipher library itself: codec present, version 4, upserts, and the
// file it writes is encrypted.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"

namespace {

// Closes the handle however the scope is left, including the early return of a failing ASSERT.
// sqlite3_close_v2 accepts a null handle.
struct Db {
  sqlite3* handle = nullptr;
  ~Db() { sqlite3_close_v2(handle); }
};

// Returns the first column of the first row. No row and NULL both give an empty string, so compare
// against text that is not empty.
std::string single_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::string out;
  if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  return out;
}

TEST(SqlcipherLibrary, WritesAnEncryptedVersion4FileWithUpserts) {
  tovanel::testing::TempDir dir;
  const auto file = (dir.path() / "smoke.db").string();
  {
    Db db;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    // The key must be set before any statement reads or writes the database. The 6 is the length
    // of "secret" in bytes.
    ASSERT_EQ(sqlite3_key_v2(db.handle, "main", "secret", 6), SQLITE_OK);
    EXPECT_EQ(single_text(db.handle, "PRAGMA cipher_version").substr(0, 2), "4.");
    ASSERT_EQ(sqlite3_exec(
                  db.handle,
                  "CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT);"
                  "INSERT INTO kv VALUES ('a', '1');"
                  "INSERT INTO kv VALUES ('a', '2') ON CONFLICT(k) DO UPDATE SET v = excluded.v;",
                  nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db.handle);
    EXPECT_EQ(single_text(db.handle, "SELECT v FROM kv WHERE k = 'a'"), "2");
  }
  // Read only after the inner scope has closed the database. An unencrypted file would begin with
  // the text checked below.
  const auto bytes = tovanel::testing::read_file(file);
  ASSERT_GE(bytes.size(), 4096u);
  EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");
}

}  // namespace
