#pragma once
// Typed reads of one result column, with SQLite's type checked: text must be
// text, integers integers; reals also accept integers; truth values are
// integers where anything but 0 is true.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "storage/db/connection.hpp"

namespace tovanel {

Result<std::string, std::string> column_text_required(const DbStatement& row, int index);
Result<std::int64_t, std::string> column_integer_required(const DbStatement& row, int index);
// The low 32 bits of the stored integer.
Result<std::uint32_t, std::string> column_u32(const DbStatement& row, int index);
Result<double, std::string> column_real(const DbStatement& row, int index);
Result<bool, std::string> column_truth(const DbStatement& row, int index);

// The stricter reads of the photo and group rows: text must also be UTF-8, and
// a 32-bit count must lie in 0 to 4294967295 instead of being cut to its low bits.
Result<std::string, std::string> column_utf8_text(const DbStatement& row, int index);
// NULL gives none; any other value must be what the required read accepts.
Result<std::optional<std::string>, std::string> column_optional_utf8_text(const DbStatement& row,
                                                                          int index);
Result<std::uint32_t, std::string> column_u32_in_range(const DbStatement& row, int index);
Result<std::optional<std::uint32_t>, std::string> column_optional_u32_in_range(
    const DbStatement& row, int index);
Result<std::optional<double>, std::string> column_optional_real(const DbStatement& row, int index);
Result<std::optional<std::int64_t>, std::string> column_optional_integer(const DbStatement& row,
                                                                         int index);

// Reads the columns 0, 1, 2, ... of a row with the strict reads above, in turn,
// into the given fields; after the first failure it reads nothing more.
class StrictColumnCursor {
 public:
  explicit StrictColumnCursor(const DbStatement& row) : row_(row) {}

  StrictColumnCursor& read(std::string& out) { return take(column_utf8_text(row_, next_++), out); }
  StrictColumnCursor& read(std::optional<std::string>& out) {
    return take(column_optional_utf8_text(row_, next_++), out);
  }
  StrictColumnCursor& read(std::uint32_t& out) {
    return take(column_u32_in_range(row_, next_++), out);
  }
  StrictColumnCursor& read(std::optional<std::uint32_t>& out) {
    return take(column_optional_u32_in_range(row_, next_++), out);
  }
  StrictColumnCursor& read(std::optional<double>& out) {
    return take(column_optional_real(row_, next_++), out);
  }
  StrictColumnCursor& read(std::optional<std::int64_t>& out) {
    return take(column_optional_integer(row_, next_++), out);
  }
  StrictColumnCursor& read(bool& out) { return take(column_truth(row_, next_++), out); }
  // Moves on without reading, for columns read by other rules.
  StrictColumnCursor& skip() {
    ++next_;
    return *this;
  }

  int next_index() const { return next_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  template <typename T>
  StrictColumnCursor& take(Result<T, std::string> value, T& out) {
    if (error_) return *this;
    if (!value) {
      error_ = std::move(value.error());
    } else {
      out = std::move(*value);
    }
    return *this;
  }

  const DbStatement& row_;
  int next_ = 0;
  std::optional<std::string> error_;
};

// Steps through every result row and reads each with `read` (a function of
// the row giving std::expected); the first failure ends it, with no partial list.
template <typename Read>
auto collect_rows(DbStatement& statement, Read read)
    -> Result<std::vector<typename std::invoke_result_t<Read, const DbStatement&>::value_type>,
              std::string> {
  std::vector<typename std::invoke_result_t<Read, const DbStatement&>::value_type> rows;
  while (true) {
    auto next = TRY(statement.step());
    if (!next) return rows;
    auto row = TRY(read(static_cast<const DbStatement&>(statement)));
    rows.push_back(std::move(row));
  }
}

}  // namespace tovanel
