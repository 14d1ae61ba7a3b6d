/*
 * Runs one table of coordinate and reference pairs through the conversion to signed decimal
 * degrees. A coordinate that is absent, not rational or short of three parts gives no result,
 * while an unusable reference only leaves the value positive.
 */
#include "imaging/gps_coordinates.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(GpsToDecimalDegrees, Table) {
  const ExifValue dms = ExifRationals{{{37, 1}, {30, 1}, {0, 1}}};
  // 1 + 0/60 + 36/3600 = 1.01, the row where the seconds count.
  const ExifValue seconds = ExifRationals{{{1, 1}, {0, 1}, {36, 1}}};
  const ExifValue zero_minutes_denominator = ExifRationals{{{10, 1}, {30, 0}, {0, 1}}};
  const ExifValue two_only = ExifRationals{{{37, 1}, {30, 1}}};
  const ExifValue wrong_type = ExifShorts{{37, 30, 0}};
  const ExifValue north = ExifAscii{{"N"}};
  const ExifValue south = ExifAscii{{"S"}};
  const ExifValue south_lower = ExifAscii{{"s"}};
  const ExifValue west = ExifAscii{{"W"}};
  const ExifValue east = ExifAscii{{"E"}};
  // Begins with S yet must not negate: the first letter alone does not decide the sign.
  const ExifValue two_letters = ExifAscii{{"SW"}};
  const ExifValue empty_list = ExifAscii{};
  const ExifValue not_ascii = ExifShorts{{'S'}};
  const struct {
    // Pointers, so that a row can pass nullptr for an absent value.
    const ExifValue* coordinate;
    const ExifValue* reference;
    std::optional<double> degrees;
  } cases[] = {
      {&dms, &north, 37.5},
      {&dms, &south, -37.5},
      {&dms, &south_lower, -37.5},
      {&dms, &west, -37.5},
      {&dms, &east, 37.5},
      {&dms, &two_letters, 37.5},
      {&dms, &empty_list, 37.5},
      {&dms, &not_ascii, 37.5},
      {&dms, nullptr, 37.5},
      {&seconds, &north, 1.01},
      {&zero_minutes_denominator, &north, 10.5},  // 30/0 counts as 30/1
      {&two_only, &north, std::nullopt},
      {&wrong_type, &north, std::nullopt},
      {nullptr, &south, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto degrees = gps_to_decimal_degrees(c.coordinate, c.reference);
    // Ends the test on a mismatch, so the expected value below is never read while empty.
    ASSERT_EQ(degrees.has_value(), c.degrees.has_value());
    if (degrees) {
      EXPECT_DOUBLE_EQ(*degrees, *c.degrees);
    }
  }
}

}  // namespace
}  // namespace tovanel
