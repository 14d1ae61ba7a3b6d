#pragma once
// Typed reads of one result column, with SQLite's type checked: text must be
// text, integers integers; reals also accept integers; truth values are
// integers where anything but 0 is true.
#include <cstdint>
#include <expected>
#include <string>

#include "storage/db/connection.hpp"

namespace tovanel {

std::expected<std::string, std::string> column_text_required(const DbStatement& row, int index);
std::expected<std::int64_t, std::string> column_integer_required(const DbStatement& row, int index);
// The low 32 bits of the stored integer.
std::expected<std::uint32_t, std::string> column_u32(const DbStatement& row, int index);
std::expected<double, std::string> column_real(const DbStatement& row, int index);
std::expected<bool, std::string> column_truth(const DbStatement& row, int index);

}  // namespace tovanel
