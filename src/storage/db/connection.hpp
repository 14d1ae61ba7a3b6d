#pragma once
// Thin owners of an SQLite connection, a prepared statement and a transaction.
// Every failure carries SQLite's own message.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure_of.hpp"
#include "common/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tovanel {

class DbStatement {
 public:
  explicit DbStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  DbStatement(DbStatement&& other) noexcept;
  DbStatement& operator=(DbStatement&& other) noexcept;
  DbStatement(const DbStatement&) = delete;
  DbStatement& operator=(const DbStatement&) = delete;
  ~DbStatement();

  // Parameters are numbered from 1.
  Result<void, std::string> bind_text(int index, std::string_view value);
  Result<void, std::string> bind_int64(int index, std::int64_t value);
  Result<void, std::string> bind_double(int index, double value);
  Result<void, std::string> bind_null(int index);
  // NULL when absent.
  Result<void, std::string> bind_optional_text(int index, const std::optional<std::string>& value);

  // True when a row is ready, false when the statement is done.
  Result<bool, std::string> step();
  // Runs to the end, for statements without result rows.
  Result<void, std::string> run();
  // Ready to run again, every parameter back to NULL.
  void reset();

  // Columns are numbered from 0. SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB,
  // SQLITE_NULL.
  int column_type(int index) const;
  std::optional<std::string> column_text(int index) const;  // none unless the value is text
  std::int64_t column_int64(int index) const;
  double column_double(int index) const;
  std::string column_name(int index) const;

 private:
  std::string error_message() const;
  sqlite3_stmt* stmt_ = nullptr;
};

class DbConnection {
 public:
  explicit DbConnection(sqlite3* db) : db_(db) {}
  DbConnection(DbConnection&& other) noexcept;
  DbConnection& operator=(DbConnection&& other) noexcept;
  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;
  ~DbConnection();

  // Runs one or more statements; stops at the first failure.
  Result<void, std::string> exec(std::string_view sql);
  Result<DbStatement, std::string> prepare(std::string_view sql);
  bool in_transaction() const;
  std::string error_message() const;
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A write transaction; rolls back on destruction unless committed.
class DbTransaction {
 public:
  // "BEGIN IMMEDIATE": takes the write lock at once, waiting out the busy time,
  // so a read inside it stays true until the commit. A deferred transaction
  // that reads first cannot wait: once another connection has committed since
  // its read, SQLite refuses its first write at once with "database is locked".
  static Result<DbTransaction, std::string> begin_immediate(DbConnection& connection);
  DbTransaction(DbTransaction&& other) noexcept;
  DbTransaction& operator=(DbTransaction&&) = delete;
  DbTransaction(const DbTransaction&) = delete;
  DbTransaction& operator=(const DbTransaction&) = delete;
  ~DbTransaction();

  Result<void, std::string> commit();

 private:
  explicit DbTransaction(DbConnection& connection) : connection_(&connection) {}
  DbConnection* connection_;
};

// `sql` prepared with the texts bound to ?1, ?2, ... in order.
template <typename... Texts>
Result<DbStatement, std::string> prepare_with_texts(DbConnection& connection, std::string_view sql,
                                                    const Texts&... texts) {
  auto statement = connection.prepare(sql);
  if (!statement) return statement;
  int index = 0;
  Result<void, std::string> bound;
  ((bound = bound ? statement->bind_text(++index, texts) : bound), ...);
  if (!bound) return failure_of(bound);
  return statement;
}

}  // namespace tovanel
