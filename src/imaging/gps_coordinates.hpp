#pragma once
// EXIF GPS positions as signed decimal degrees.
#include <optional>

#include "imaging/exif_value.hpp"

namespace tovanel {

// Degrees, minutes and seconds of a GPS coordinate field (at least three
// rationals), negated for an "S" or "W" reference; none otherwise.
std::optional<double> gps_to_decimal_degrees(const ExifValue* coordinate,
                                             const ExifValue* reference);

}  // namespace tovanel
