// libvips's start and the process environment.
#include "imaging/vips_runtime.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace tovanel {
namespace {

// In a process of its own, where libvips has not started yet.
int start_leaves_the_environment_alone() {
  ::unsetenv("VIPSHOME");
  settle_vips_environment();
  const char* home = std::getenv("VIPSHOME");
  if (home == nullptr || *home == '\0') return 2;
  const std::string settled = home;
  char** const before = environ;
  if (!ensure_vips_started()) return 3;
  // A setenv of a new name would have moved the environment.
  if (environ != before) return 4;
  return settled == std::getenv("VIPSHOME") ? 0 : 5;
}

TEST(VipsRuntime, StartingAfterTheEnvironmentWasSettledChangesNothingInIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(start_leaves_the_environment_alone()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tovanel
