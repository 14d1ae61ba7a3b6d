/*
 * Splits a time point into a UTC date and a time of day, then prints both with a fixed offset.
 */
#include "common/rfc3339.hpp"

#include <fmt/format.h>

namespace tovanel {

std::string format_rfc3339_utc(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto nanos_since_epoch = duration_cast<nanoseconds>(at.time_since_epoch());
  // Rounds down, not towards zero, so a time before 1970 keeps a non-negative time of day: one
  // nanosecond before the epoch gives day -1 and 23:59:59.999999999.
  auto day_point = floor<days>(nanos_since_epoch);
  const year_month_day date{sys_days{day_point}};
  auto in_day = nanos_since_epoch - day_point;
  const hh_mm_ss<nanoseconds> time{in_day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()),
                                static_cast<unsigned>(date.day()), time.hours().count(),
                                time.minutes().count(), time.seconds().count());
  const auto fraction = time.subseconds().count();
  if (fraction != 0) {
    // Tries the coarsest unit first: 120'000'000 ns gives ".120", 1'500 ns gives ".000001500".
    if (fraction % 1'000'000 == 0) {
      out += fmt::format(".{:03}", fraction / 1'000'000);
    } else if (fraction % 1'000 == 0) {
      out += fmt::format(".{:06}", fraction / 1'000);
    } else {
      out += fmt::format(".{:09}", fraction);
    }
  }
  out += "+00:00";
  return out;
}

}  // namespace tovanel
