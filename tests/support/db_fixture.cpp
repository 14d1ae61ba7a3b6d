#include "support/db_fixture.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

namespace tovanel::testing {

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

long long DbFixture::query_int(const std::string& sql) {
  auto text = query_text(sql);
  if (!text) throw std::runtime_error("no row: " + sql);
  return std::stoll(*text);
}

}  // namespace tovanel::testing
