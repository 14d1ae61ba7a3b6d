/*
 * Checks how log lines are stamped, escaped and appended. A FixedClock set from one base time
 * supplies the timestamps, so whole lines can be compared exactly, and files go into a temporary
 * folder for each test.
 */
#include "common/log_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/rfc3339.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using namespace std::chrono;

sys_time<nanoseconds> at(std::int64_t nanos_after_base) {
  // 2025-03-07T05:06:07Z
  return sys_days{year{2025} / 3 / 7} + hours{5} + minutes{6} + seconds{7} +
         nanoseconds{nanos_after_base};
}

// The fraction grows in groups of three digits and is left out when zero: 120'000'000 ns gives
// .120, while 120'500'000 ns needs six digits and gives .120500.
TEST(Rfc3339, FractionUsesFewestExactDigits) {
  const struct {
    std::int64_t nanos;
    const char* expected;
  } cases[] = {
      {0, "2025-03-07T05:06:07+00:00"},
      {250'000'000, "2025-03-07T05:06:07.250+00:00"},
      {120'000'000, "2025-03-07T05:06:07.120+00:00"},
      {120'500'000, "2025-03-07T05:06:07.120500+00:00"},
      {1, "2025-03-07T05:06:07.000000001+00:00"},
  };
  for (const auto& c : cases) {
    // The 1 ns case survives this cast only where system_clock counts nanoseconds; a coarser tick
    // would cut it to zero.
    EXPECT_EQ(format_rfc3339_utc(time_point_cast<system_clock::duration>(at(c.nanos))), c.expected);
  }
}

TEST(LogFile, AppendsLinesInOrder) {
  testing::TempDir dir;
  FixedClock clock(time_point_cast<system_clock::duration>(at(0)));
  append_log_line(dir.path(), "wallpaper.log", "auto_wallpaper_skip reason=no_monitors", clock);
  clock.set(time_point_cast<system_clock::duration>(at(250'000'000)));
  // An empty message still writes a stamped line, with the space after the bracket kept.
  append_log_line(dir.path(), "wallpaper.log", "", clock);
  EXPECT_EQ(testing::read_file(dir.path() / "wallpaper.log"),
            "[2025-03-07T05:06:07+00:00] auto_wallpaper_skip reason=no_monitors\n"
            "[2025-03-07T05:06:07.250+00:00] \n");
}

TEST(LogFile, ControlCharactersCannotForgeALine) {
  FixedClock clock(time_point_cast<system_clock::duration>(at(0)));
  // The line break comes out as a backslash and an n, so one message stays one line and its second
  // timestamp cannot pass for a new entry.
  EXPECT_EQ(format_log_line("stage path=a\n[2025-01-01T00:00:00+00:00] fake\r\x01\x7f", clock),
            "[2025-03-07T05:06:07+00:00] stage path=a\\n[2025-01-01T00:00:00+00:00] fake"
            "\\r\\x01\\x7f\n");
}

TEST(LogFile, MissingFolderLosesTheLineQuietly) {
  testing::TempDir dir;
  FixedClock clock(time_point_cast<system_clock::duration>(at(0)));
  // The folder is not created on demand, and the call must return without throwing.
  append_log_line(dir.path() / "gone", "photo_sync.log", "x", clock);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
}

}  // namespace
}  // namespace tovanel
