// Opening the encrypted database: passphrase life cycle, keying, schema, migrations
// and transactions.
#include "storage/db/database.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "storage/db/schema.hpp"
#include "support/db_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using testing::DbFixture;
using testing::read_file;

// A connection keyed the way any SQLCipher client would: the passphrase as SQL text.
struct PlainClient {
  explicit PlainClient(const std::filesystem::path& file, const std::string& passphrase) {
    EXPECT_EQ(
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    exec("PRAGMA key = " + sql_string_literal(passphrase));
  }
  // Closing is needed even after a failed open, since SQLite usually hands back a handle then too;
  // a null handle is accepted and ignored.
  ~PlainClient() { sqlite3_close_v2(db); }
  int exec(const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // Returns the first column of the first row. A failed statement, no row and a NULL all come back
  // as an empty string, so compare the result with text that is not empty.
  std::string text(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
      // The pointer belongs to the statement and ends with it, so the text is copied before the
      // finalize below.
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    // After a failed prepare the statement is null, which finalize accepts.
    sqlite3_finalize(stmt);
    return out;
  }
  sqlite3* db = nullptr;
};

// Puts the whole schema into one string, so two states can be compared at once. Sorting by name
// makes the text independent of creation order. Indexes that SQLite makes by itself have no SQL
// text; the concatenation is then NULL and group_concat skips them.
std::string schema_text(DbFixture& f) {
  return f
      .query_text(
          "SELECT group_concat(type || ':' || name || ':' || sql, '\n') FROM "
          "(SELECT * FROM sqlite_master ORDER BY name)")
      .value_or("");
}

TEST(DatabaseOpen, FirstOpenMakesThePassphraseAndAnEncryptedVersion4File) {
  DbFixture f;
  auto connection = f.database.open(f.db_folder());
  ASSERT_TRUE(connection) << connection.error();

  // Nothing was stored beforehand, so this value was made and saved by the open above.
  const auto passphrase = f.store.peek(kDatabasePassphraseAccount);
  ASSERT_TRUE(passphrase);
  EXPECT_EQ(passphrase->size(), 36u);
  // The passphrase has the shape of a UUID. Its version digit follows 8 characters, a dash, 4
  // characters and another dash, which puts it at index 14.
  EXPECT_EQ((*passphrase)[14], '4');
  // A plain SQLite file starts with this text in clear, followed by a zero byte; in an encrypted
  // file the bytes at that place are different.
  EXPECT_NE(read_file(f.file()).substr(0, 15), "SQLite format 3");

  EXPECT_EQ(f.query_text("PRAGMA cipher_version")->substr(0, 2), "4.");
  EXPECT_EQ(f.query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(f.query_int("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 16);
  // The name pattern leaves out the indexes SQLite creates for keys, whose names start with
  // "sqlite_". A new table or index in the schema means raising these two counts.
  EXPECT_EQ(f.query_int("SELECT count(*) FROM sqlite_master WHERE name LIKE 'idx_%'"), 12);
  EXPECT_EQ(f.query_int("SELECT count(*) FROM schema_version WHERE version = 1"), 1);
  // Together with the line above this shows a single row, of version 1. A second row would mean
  // that a later open recorded the version again.
  EXPECT_EQ(f.query_int("SELECT count(*) FROM schema_version"), 1);
}

TEST(DatabaseOpen, FileOpensWithThePlainPassphraseAndLaterOpensDeriveOnce) {
  DbFixture f;
  f.exec("INSERT INTO kv_store (key, value, updated_at) VALUES ('k', 'v', 'now')");
  f.exec("SELECT 1");
  f.exec("SELECT 1");
  // The first open keyed a new file by passphrase; the others share one derived key.
  EXPECT_EQ(f.database.key_cache().derivations(), 1u);

  // The cached key must be the one SQLCipher derives from the passphrase itself; otherwise rows
  // written by the later opens could not be read by a client that knows just the passphrase.
  PlainClient client(f.file(), *f.store.peek(kDatabasePassphraseAccount));
  EXPECT_EQ(client.text("SELECT value FROM kv_store WHERE key = 'k'"), "v");
  EXPECT_EQ(client.text("PRAGMA cipher_version").substr(0, 2), "4.");
}

TEST(DatabaseOpen, WrongPassphraseFailsAndLeavesTheFileAlone) {
  DbFixture f;
  // Creates the file and the first passphrase, so that the next open has something to fail on.
  f.exec("SELECT 1");
  const auto before = read_file(f.file());
  // Kept as a base because the number of derivations so far is not the point; the later check
  // looks for exactly one more.
  const auto derived = f.database.key_cache().derivations();

  f.store.put(kDatabasePassphraseAccount, "00000000-0000-4000-8000-000000000000");
  auto connection = f.database.open(f.db_folder());
  ASSERT_FALSE(connection);
  // SQLite's own text for a first page that makes no sense, which is how a wrong key appears.
  EXPECT_EQ(connection.error(), "file is not a database");
  EXPECT_EQ(f.database.key_cache().derivations(), derived + 1);  // the cache missed
  // Byte equality rules out that the failed open recreated or rekeyed the file.
  EXPECT_EQ(read_file(f.file()), before);
}

TEST(DatabaseOpen, MissingPassphraseWithAnExistingFileFailsWithoutMakingOne) {
  DbFixture f;
  f.exec("SELECT 1");
  const auto before = read_file(f.file());
  ASSERT_TRUE(f.store.remove(kCredentialService, kDatabasePassphraseAccount));
  // Taken after the removal, so that the later comparison covers just the failed opens.
  const int writes = f.store.write_count();

  // The second attempt shows that the first failure left nothing behind, such as a new passphrase,
  // that would change the outcome.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto connection = f.database.open(f.db_folder());
    ASSERT_FALSE(connection);
    EXPECT_NE(connection.error().find("passphrase is missing"), std::string::npos)
        << connection.error();
  }
  EXPECT_FALSE(f.store.peek(kDatabasePassphraseAccount));
  // A new passphrase could not open the existing data and would hide the fact that the old one is
  // gone, so an error is the only acceptable answer.
  EXPECT_EQ(f.store.write_count(), writes);
  EXPECT_EQ(read_file(f.file()), before);
}

// Failing to read an entry is different from finding none. If the two were confused, a new
// passphrase could replace one that still exists, and the file keyed with the old one would become
// unreadable.
TEST(DatabaseOpen, UnreadablePassphraseNeverLeadsToANewOne) {
  struct Case {
    CredentialError error;
  };
  const std::vector<Case> cases{
      {CredentialError::no_access("keyring is locked")},
      {CredentialError::failure("the store failed")},
      {CredentialError::bad_data()},
  };
  for (const auto& c : cases) {
    // A new fixture for each error keeps the write count at zero and the folder free of a database
    // from an earlier case.
    DbFixture f;
    f.store.fail_reads(kDatabasePassphraseAccount, c.error);
    auto connection = f.database.open(f.db_folder());
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), c.error.message);
    EXPECT_EQ(f.store.write_count(), 0);
    // The passphrase is settled before the file is touched, so no empty database is left behind.
    EXPECT_FALSE(std::filesystem::exists(f.file()));
  }
}

TEST(DatabaseOpen, StoredPassphraseRecreatesADeletedFile) {
  DbFixture f;
  f.exec("SELECT 1");
  const auto passphrase = f.store.peek(kDatabasePassphraseAccount);
  std::filesystem::remove_all(f.db_folder());
  // Removing the folder takes SQLite's side files with it. It has to be made again here because
  // opening does not create a missing folder, as the next test shows.
  std::filesystem::create_directories(f.db_folder());
  f.exec("SELECT 1");
  // The stored passphrase is used again for the new file and not replaced.
  EXPECT_EQ(f.store.peek(kDatabasePassphraseAccount), passphrase);
  PlainClient client(f.file(), *passphrase);
  // The table answers, so the schema was built again, and its single row shows that the version
  // was recorded once.
  EXPECT_EQ(client.text("SELECT count(*) FROM schema_version"), "1");
}

TEST(DatabaseOpen, MissingFolderNamesTheFile) {
  DbFixture f;
  // With a passphrase already stored, the missing folder is the one thing left for the open to
  // fail on.
  f.store.put(kDatabasePassphraseAccount, "p");
  std::filesystem::remove_all(f.db_folder());
  auto connection = f.database.open(f.db_folder());
  ASSERT_FALSE(connection);
  // SQLite's message does not say which file it means, so the path is added to it.
  EXPECT_EQ(connection.error(), "unable to open database file: " + f.file().string());
}

TEST(DatabaseOpen, ConcurrentFirstOpensShareOnePassphrase) {
  DbFixture f;
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread writes to an element of its
  // own without a lock.
  std::vector<std::string> errors(4);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] {
      auto connection = f.database.open(f.db_folder());
      if (!connection) errors[i] = connection.error();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& error : errors) EXPECT_EQ(error, "");
  // One thread makes the passphrase and the others must use that one. A second write would replace
  // the passphrase the file may already be keyed with.
  EXPECT_EQ(f.store.write_count(), 1);
}

// Two first opens of a new file: the one that finds the other writing the
// file's first page waits for it instead of failing as busy.
TEST(DatabaseOpen, FirstOpenWaitsOutAnotherFirstOpensWrite) {
  testing::TempDir dir;
  const auto file = dir.path() / "fresh.db";
  sqlite3* other = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
      SQLITE_OK);
  // Declared before the future, so it is destroyed after it: on an early return the pending open
  // is waited for first and this connection is closed last.
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> closer(other, &sqlite3_close_v2);
  // The other writer waits for locks as the program's own connections do: its commit writes
  // the new file's first page, and the open may hold a read lock at that moment.
  sqlite3_busy_timeout(other, 30'000);
  // Takes the write lock at once, without having written anything yet.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  // The async policy forces a thread of its own; with the default one the call might be deferred
  // until get and never meet the lock. The 300 ms below are only a window in which an early end is
  // noticed, so a slow machine cannot make this step fail.
  auto opened = std::async(std::launch::async, [&] { return open_connection(file, ""); });
  // Time for the open to reach the write; it may not end while the other holds the lock.
  if (opened.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready) {
    ADD_FAILURE() << "the open ended while the file was locked";
  }
  const int committed = sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  // A failed commit still holds the lock the open waits for: let it go before the open is
  // joined, or the test would wait for ever.
  if (committed != SQLITE_OK) sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  ASSERT_EQ(committed, SQLITE_OK) << sqlite3_errmsg(other);
  auto connection = opened.get();
  ASSERT_TRUE(connection) << connection.error();
  // Waiting is not enough: the delayed open must also have finished the schema, with its one
  // version row.
  auto rows = connection->prepare("SELECT count(*) FROM schema_version");
  ASSERT_TRUE(rows && rows->step().value_or(false));
  EXPECT_EQ(rows->column_int64(0), 1);
}

// In WAL mode readers do not wait for a writer. The open therefore must not need the write lock
// when the schema is already current, or it would be stuck here until a timeout.
TEST(DatabaseOpen, OpensWhileAnotherConnectionHoldsTheWriteLock) {
  DbFixture f;
  auto writer = f.connect();
  // The transaction is left open on purpose and lasts until the writer goes out of scope at the
  // end of the test.
  ASSERT_TRUE(writer.exec("BEGIN IMMEDIATE; INSERT INTO kv_store VALUES ('a', 'b', 'c')"));
  auto reader = f.database.open(f.db_folder());
  ASSERT_TRUE(reader) << reader.error();
  auto count = reader->prepare("SELECT count(*) FROM kv_store");
  ASSERT_TRUE(count && count->step().value_or(false));
  // The inserted row is not committed, so another connection does not see it.
  EXPECT_EQ(count->column_int64(0), 0);
}

TEST(DatabaseMigrations, OldSchemaGainsBothColumnsOnceAndKeepsItsRows) {
  DbFixture f;
  f.store.put(kDatabasePassphraseAccount, "old-passphrase");
  {
    // Builds a file with an early form of two tables, lacking member_count and device_type. The
    // inner block closes this client before the program opens the file.
    PlainClient old(f.file(), "old-passphrase");
    ASSERT_EQ(old.exec("CREATE TABLE group_masters (group_id TEXT PRIMARY KEY, group_name TEXT "
                       "NOT NULL, user_id TEXT NOT NULL);"
                       "CREATE TABLE members (uid TEXT PRIMARY KEY, display_name TEXT NOT NULL, "
                       "email TEXT NOT NULL);"
                       "INSERT INTO group_masters VALUES ('g', 'G', 'u');"
                       "INSERT INTO members VALUES ('u', 'U', 'e');"),
              SQLITE_OK);
  }
  // This query is the first to go through the program's own open, which adds the columns. They
  // appear at the end because SQLite appends added columns.
  EXPECT_EQ(f.query_text("SELECT group_concat(name) FROM pragma_table_info('group_masters')"),
            "group_id,group_name,user_id,member_count");
  EXPECT_EQ(f.query_text("SELECT group_concat(name) FROM pragma_table_info('members')"),
            "uid,display_name,email,device_type");
  // The row from before the migration is kept and gets 0 as its member count.
  EXPECT_EQ(f.query_int("SELECT member_count FROM group_masters WHERE group_id = 'g'"), 0);
  EXPECT_EQ(f.query_text("SELECT device_type FROM members WHERE uid = 'u'"), "NULL");

  const auto schema = schema_text(f);
  const auto applied = f.query_text("SELECT applied_at FROM schema_version");
  // A further open must find nothing to do: adding a column twice would be an error, and an
  // unchanged applied_at shows that the version row was not rewritten.
  EXPECT_EQ(schema_text(f), schema);
  EXPECT_EQ(f.query_text("SELECT applied_at FROM schema_version"), applied);
}

TEST(DatabaseTransaction, AbandonedOrFailedTransactionLeavesNothing) {
  DbFixture f;
  {
    auto connection = f.connect();
    // Declared after the connection, so it is destroyed before it and can roll back while the
    // connection is still open.
    auto tx = DbTransaction::begin_immediate(connection);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(connection.exec("INSERT INTO kv_store VALUES ('a', '1', 'now')"));
  }
  {
    auto connection = f.connect();
    auto tx = DbTransaction::begin_immediate(connection);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(connection.exec("INSERT INTO kv_store VALUES ('b', '1', 'now')"));
    // The repeated key fails this statement alone. SQLite keeps the transaction and the first
    // insert pending, so it is the rollback at the end of the block that removes them.
    EXPECT_FALSE(connection.exec("INSERT INTO kv_store VALUES ('b', '2', 'now')"));
  }
  EXPECT_EQ(f.query_int("SELECT count(*) FROM kv_store"), 0);

  auto connection = f.connect();
  auto tx = DbTransaction::begin_immediate(connection);
  ASSERT_TRUE(tx && connection.exec("INSERT INTO kv_store VALUES ('c', '1', 'now')"));
  ASSERT_TRUE(tx->commit());
  // Counts through the fixture while the writing connection is still open, so the row must really
  // be committed to be seen.
  EXPECT_EQ(f.query_int("SELECT count(*) FROM kv_store"), 1);
}

// What the count of photo-table changes tells: reads, opens and writes to
// other tables leave it; each row a statement changes in a table the photo
// lists are read from moves it, kept or rolled back.
TEST(DatabasePhotoListChanges, CountRowsChangedInThePhotoTables) {
  DbFixture f;
  // The first open builds the schema; doing it before the start value is read keeps that work out
  // of the differences below.
  f.connect();
  const auto start = f.database.photo_list_changes();
  EXPECT_EQ(f.query_int("SELECT count(*) FROM photos"), 0);
  f.exec("INSERT INTO kv_store VALUES ('a', '1', 'now')");
  f.connect();
  EXPECT_EQ(f.database.photo_list_changes(), start);

  f.exec("INSERT INTO group_masters (group_id, group_name, user_id) VALUES ('g', 'G', 'u')");
  EXPECT_EQ(f.database.photo_list_changes(), start + 1);
  {
    auto connection = f.connect();
    auto tx = DbTransaction::begin_immediate(connection);
    // The block ends without a commit, so this update is undone, yet the count below has moved
    // from 1 to 2. It tells of row changes made, not of changes kept.
    ASSERT_TRUE(tx && connection.exec("UPDATE group_masters SET group_id = 'h'"));
  }
  EXPECT_EQ(f.database.photo_list_changes(), start + 2);
  // This matches a row only because the rename to "h" was rolled back. Had it been kept, nothing
  // would be deleted and the count would stay at start + 2.
  f.exec("DELETE FROM group_masters WHERE group_id = 'g'");
  EXPECT_EQ(f.database.photo_list_changes(), start + 3);
}

}  // namespace
}  // namespace tovanel
