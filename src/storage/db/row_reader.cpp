/*
 * Turns one column of the current result row into a C++ value, or into an error text that says
 * which column was wrong and why. A mismatched type is refused, since SQLite itself would convert
 * the value without complaint. The UTF-8 and in-range reads check the value on top of that, and
 * the optional reads settle NULL before they call the required one. None of them steps the
 * statement, so the caller must already have stepped it to a row.
 */
#include "storage/db/row_reader.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include <limits>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace {

std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "integer";
    case SQLITE_FLOAT:
      return "real";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "blob";
    default:
      return "null";
  }
}

std::unexpected<std::string> wrong_type(const DbStatement& row, int index,
                                        std::string_view wanted) {
  // For example "column 2 (points): expected integer, found text".
  return std::unexpected(fmt::format("column {} ({}): expected {}, found {}", index,
                                     row.column_name(index), wanted,
                                     type_name(row.column_type(index))));
}

template <typename T, typename Read>
Result<std::optional<T>, std::string> optional_column(const DbStatement& row, int index,
                                                      Read read) {
  // NULL has to be caught before `read` runs, because the required reads refuse it as a wrong
  // type.
  if (row.column_type(index) == SQLITE_NULL) return std::optional<T>();
  auto value = TRY(read(row, index));
  return std::optional<T>(std::move(value));
}

}  // namespace

Result<std::string, std::string> column_text_required(const DbStatement& row, int index) {
  if (auto text = row.column_text(index)) return std::move(*text);
  return wrong_type(row, index, "text");
}

Result<std::int64_t, std::string> column_integer_required(const DbStatement& row, int index) {
  if (row.column_type(index) != SQLITE_INTEGER) return wrong_type(row, index, "integer");
  return row.column_int64(index);
}

Result<std::uint32_t, std::string> column_u32(const DbStatement& row, int index) {
  auto value = TRY(column_integer_required(row, index));
  // Going through the unsigned 64-bit type keeps the low bits: -1 gives 4294967295 and 4294967296
  // gives 0.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

Result<double, std::string> column_real(const DbStatement& row, int index) {
  const int type = row.column_type(index);
  // A whole number kept as an integer is accepted too, so a stored 3 reads as 3.0.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return wrong_type(row, index, "real");
  return row.column_double(index);
}

Result<bool, std::string> column_truth(const DbStatement& row, int index) {
  auto value = TRY(column_integer_required(row, index));
  return value != 0;
}

Result<std::string, std::string> column_utf8_text(const DbStatement& row, int index) {
  auto text = column_text_required(row, index);
  // A type error skips the check and is returned below as it came.
  if (text && !is_valid_utf8(*text)) {
    return std::unexpected(
        fmt::format("column {} ({}): text is not valid UTF-8", index, row.column_name(index)));
  }
  return text;
}

Result<std::optional<std::string>, std::string> column_optional_utf8_text(const DbStatement& row,
                                                                          int index) {
  return optional_column<std::string>(row, index, column_utf8_text);
}

Result<std::uint32_t, std::string> column_u32_in_range(const DbStatement& row, int index) {
  auto value = TRY(column_integer_required(row, index));
  // The limit widens to 64 bits for the comparison, so nothing wraps: 4294967295 passes, while
  // 4294967296 and -1 are refused.
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(fmt::format("column {} ({}): {} is out of range for u32", index,
                                       row.column_name(index), value));
  }
  return static_cast<std::uint32_t>(value);
}

Result<std::optional<std::uint32_t>, std::string> column_optional_u32_in_range(
    const DbStatement& row, int index) {
  return optional_column<std::uint32_t>(row, index, column_u32_in_range);
}

Result<std::optional<double>, std::string> column_optional_real(const DbStatement& row, int index) {
  return optional_column<double>(row, index, column_real);
}

Result<std::optional<std::int64_t>, std::string> column_optional_integer(const DbStatement& row,
                                                                         int index) {
  return optional_column<std::int64_t>(row, index, column_integer_required);
}

}  // namespace tovanel
