/*
 * Reads a coordinate as a signed number: a field that is not three rationals gives no position,
 * while a missing or unknown reference only leaves the value positive.
 */
#include "imaging/gps_coordinates.hpp"

#include "common/utf8_text.hpp"

namespace tovanel {

namespace {

// A zero denominator counts as 1, so 5/0 reads as 5 and no infinity or NaN reaches the sum.
double rational_value(ExifRational r) {
  const double denominator = r.denominator == 0 ? 1.0 : static_cast<double>(r.denominator);
  return static_cast<double>(r.numerator) / denominator;
}

bool is_southern_or_western(const ExifValue* reference) {
  const auto* ascii = reference != nullptr ? std::get_if<ExifAscii>(reference) : nullptr;
  if (ascii == nullptr || ascii->strings.empty()) return false;
  std::string text = utf8_lossy(ascii->strings.front());
  const size_t first = text.find_first_not_of('\0');
  if (first == std::string::npos) return false;
  // NUL bytes go from both ends, so "s\0" still matches "S" below; spaces stay and prevent a
  // match.
  text = text.substr(first, text.find_last_not_of('\0') - first + 1);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text == "S" || text == "W";
}

}  // namespace

std::optional<double> gps_to_decimal_degrees(const ExifValue* coordinate,
                                             const ExifValue* reference) {
  const auto* rationals = coordinate != nullptr ? std::get_if<ExifRationals>(coordinate) : nullptr;
  if (rationals == nullptr || rationals->values.size() < 3) return std::nullopt;
  const double degrees = rational_value(rationals->values[0]);
  const double minutes = rational_value(rationals->values[1]);
  const double seconds = rational_value(rationals->values[2]);
  // 37, 30 and 36 give 37 + 0.5 + 0.01 = 37.51.
  const double value = (degrees + minutes / 60.0) + seconds / 3600.0;
  return is_southern_or_western(reference) ? -value : value;
}

}  // namespace tovanel
