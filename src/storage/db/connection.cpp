/*
 * Gives SQLite's C handles movable owners and turns its return codes into results that carry a
 * message. A connection prepares a statement, which is bound, stepped, read while it stands on a
 * row, and reset before the next round. A transaction only points at its connection, so the
 * connection must outlive it and stay where it is meanwhile. Messages come from the connection's
 * last error, so they are read straight after the failing call.
 */
#include "storage/db/connection.hpp"

#include <sqlite3.h>

#include <utility>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

DbStatement::DbStatement(DbStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)) {}

// Finalizing null does nothing, so a moved-from statement can be assigned to or destroyed.
DbStatement& DbStatement::operator=(DbStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

DbStatement::~DbStatement() {
  sqlite3_finalize(stmt_);
}

std::string DbStatement::error_message() const {
  return sqlite3_errmsg(sqlite3_db_handle(stmt_));
}

namespace {

template <typename Bind>
Result<void, std::string> checked(sqlite3_stmt* stmt, Bind bind) {
  if (bind() != SQLITE_OK)
    return std::unexpected(std::string(sqlite3_errmsg(sqlite3_db_handle(stmt))));
  return {};
}

}  // namespace

Result<void, std::string> DbStatement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so `value` may be gone before
  // step().
  return checked(stmt_, [&] {
    return sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  });
}

Result<void, std::string> DbStatement::bind_int64(int index, std::int64_t value) {
  return checked(stmt_, [&] { return sqlite3_bind_int64(stmt_, index, value); });
}

Result<void, std::string> DbStatement::bind_double(int index, double value) {
  return checked(stmt_, [&] { return sqlite3_bind_double(stmt_, index, value); });
}

Result<void, std::string> DbStatement::bind_null(int index) {
  return checked(stmt_, [&] { return sqlite3_bind_null(stmt_, index); });
}

Result<void, std::string> DbStatement::bind_optional_text(int index,
                                                          const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

Result<bool, std::string> DbStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error_message());
}

Result<void, std::string> DbStatement::run() {
  while (true) {
    auto row = TRY(step());
    if (!row) return {};
  }
}

void DbStatement::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bindings; without this a parameter left unbound would carry over the
  // last round's value.
  sqlite3_clear_bindings(stmt_);
}

int DbStatement::column_type(int index) const {
  return sqlite3_column_type(stmt_, index);
}

std::optional<std::string> DbStatement::column_text(int index) const {
  // The type is tested first because sqlite3_column_text would convert a number to text.
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // Asked after the text, so it is the length of the UTF-8 form; embedded zero bytes survive.
  const int size = sqlite3_column_bytes(stmt_, index);
  return std::string(text, static_cast<std::size_t>(size));
}

// NULL reads as 0 here; column_type tells the two apart.
std::int64_t DbStatement::column_int64(int index) const {
  return sqlite3_column_int64(stmt_, index);
}

double DbStatement::column_double(int index) const {
  return sqlite3_column_double(stmt_, index);
}

std::string DbStatement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name != nullptr ? name : "";
}

DbConnection::DbConnection(DbConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

DbConnection& DbConnection::operator=(DbConnection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

DbConnection::~DbConnection() {
  // With statements still alive, close_v2 puts off the real closing until the last is finalized,
  // so either may be destroyed first.
  sqlite3_close_v2(db_);
}

Result<void, std::string> DbConnection::exec(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a view does not promise.
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(error_message());
  }
  return {};
}

Result<DbStatement, std::string> DbConnection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in `sql` is compiled; exec is the one that runs several.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(error_message());
  }
  return DbStatement(stmt);
}

bool DbConnection::in_transaction() const {
  // Autocommit is off between BEGIN and its end. SQLite turns it back on when it rolls back by
  // itself after certain errors.
  return sqlite3_get_autocommit(db_) == 0;
}

std::string DbConnection::error_message() const {
  return sqlite3_errmsg(db_);
}

Result<DbTransaction, std::string> DbTransaction::begin_immediate(DbConnection& connection) {
  TRY(connection.exec("BEGIN IMMEDIATE"));
  // When BEGIN fails no DbTransaction exists, so there is nothing to roll back.
  return DbTransaction(connection);
}

// The source lets go of the connection; otherwise its destructor would roll back the transaction
// that has just moved on.
DbTransaction::DbTransaction(DbTransaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

DbTransaction::~DbTransaction() {
  // A failed statement or COMMIT may leave the transaction open; its writes must
  // not survive. A failing ROLLBACK changes nothing more we could do.
  if (connection_ != nullptr && connection_->in_transaction()) {
    (void)connection_->exec("ROLLBACK");
  }
}

Result<void, std::string> DbTransaction::commit() {
  return connection_->exec("COMMIT");
}

}  // namespace tovanel
