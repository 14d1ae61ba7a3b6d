/*
 * Gives tests a database in a temporary folder, with helpers that run SQL on it and one that
 * corrupts a table's page on disk. Each SQL helper opens its own connection through the database
 * layer and drops it on return, so a transaction has to begin and end within one exec call. Most
 * failures surface as exceptions, while a failing statement in exec is a test assertion.
 */
#include "support/db_fixture.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <stdexcept>

namespace tovanel::testing {

void damage_table_page(Database& database, const std::filesystem::path& db_folder,
                       const std::string& table) {
  auto connection = database.open(db_folder);
  if (!connection) throw std::runtime_error("open failed: " + connection.error());
  // Runs a query for one number. An error in any step and a missing row both throw, since
  // value_or(false) treats a failed step like no row.
  const auto number = [&](const std::string& sql, auto bind) {
    auto statement = connection->prepare(sql);
    if (!statement || !bind(*statement) || !statement->step().value_or(false)) {
      throw std::runtime_error("no answer to " + sql);
    }
    return statement->column_int64(0);
  };
  const long long page =
      number("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?1",
             [&](DbStatement& s) { return s.bind_text(1, table).has_value(); });
  const long long page_size = number("PRAGMA page_size", [](DbStatement&) { return true; });
  // Without this the log could still hold a newer copy of the page, which SQLite would read in
  // place of the damaged one.
  if (auto checkpoint = connection->exec("PRAGMA wal_checkpoint(TRUNCATE)"); !checkpoint) {
    throw std::runtime_error(checkpoint.error());
  }
  *connection = DbConnection(nullptr);  // closed before the file is changed under it
  std::fstream file(database_file(db_folder), std::ios::in | std::ios::out | std::ios::binary);
  // SQLite numbers pages from 1: page 5 of 4096 bytes starts at 16384, and its middle is 18432.
  file.seekp((page - 1) * page_size + page_size / 2);
  const std::string garbage(64, '\x5a');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  // The stream keeps its failed state, so this also catches a failed open or seek.
  if (!file) throw std::runtime_error("could not damage page " + std::to_string(page));
}

DbFixture::DbFixture() {
  dirs_.root = dir_.path() / "Tovanel";
  dirs_.db = dirs_.root / "db";
  dirs_.users = dirs_.root / "users";
  dirs_.wallpaper = dirs_.root / "wallpaper";
  dirs_.logs = dirs_.root / "logs";
  for (const auto* folder : {&dirs_.db, &dirs_.users, &dirs_.wallpaper, &dirs_.logs}) {
    std::filesystem::create_directories(*folder);
  }
}

DbConnection DbFixture::connect() {
  auto connection = database.open(dirs_.db);
  if (!connection) throw std::runtime_error("open failed: " + connection.error());
  return std::move(*connection);
}

void DbFixture::exec(const std::string& sql) {
  auto connection = connect();
  auto done = connection.exec(sql);
  // The assertion returns from exec only; the calling test goes on unless it checks for a fatal
  // failure.
  ASSERT_TRUE(done) << done.error() << "\n" << sql;
}

std::optional<std::string> DbFixture::query_text(const std::string& sql) {
  auto connection = connect();
  auto statement = connection.prepare(sql);
  if (!statement) throw std::runtime_error(statement.error());
  auto row = statement->step();
  if (!row) throw std::runtime_error(row.error());
  if (!*row) return std::nullopt;
  if (auto text = statement->column_text(0)) return text;
  if (statement->column_type(0) == SQLITE_NULL) return std::string("NULL");
  return std::to_string(statement->column_int64(0));
}

// stoll throws on text that does not start with a number, so a NULL result ends in an exception
// too.
long long DbFixture::query_int(const std::string& sql) {
  auto text = query_text(sql);
  if (!text) throw std::runtime_error("no row: " + sql);
  return std::stoll(*text);
}

}  // namespace tovanel::testing
