#pragma once
#include <chrono>
#include <string>

namespace tovanel {

// UTC time as "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00": the fraction
// uses the fewest of 3, 6 or 9 digits that show it exactly, and is left out when zero.
std::string format_rfc3339_utc(std::chrono::system_clock::time_point at);

}  // namespace tovanel
