// The main process's malloc shares few arenas unless the user chose a number.
#include "platform/main_process_allocator.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tovanel {
namespace {

// What the last call asked of malloc; a plain function, as mallopt is.
std::optional<std::pair<int, int>> asked;
int record_option(int option, int value) {
  asked = {option, value};
  return 1;
}

TEST(MainProcessAllocator, LimitsTheArenasUnlessTheUserChoseTheirNumber) {
  using Env = std::map<std::string, std::string, std::less<>>;
  const struct {
    const char* name;
    Env env;
    bool limited;
  } cases[] = {
      {"nothing set", {{"HOME", "/home/a"}}, true},
      {"other malloc tuning", {{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072"}}, true},
      {"the number among other tunables",
       {{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=8"}},
       false},
      {"the older variable", {{"MALLOC_ARENA_MAX", "4"}}, false},
  };
  for (const auto& c : cases) {
    asked.reset();
    EXPECT_EQ(limit_main_process_arenas(MapEnvironment(c.env), record_option), c.limited) << c.name;
    if (c.limited) {
      EXPECT_EQ(asked, std::pair(M_ARENA_MAX, kMainProcessArenas)) << c.name;
    } else {
      EXPECT_FALSE(asked) << c.name;
    }
  }
}

TEST(MainProcessAllocator, SaysSoWhenMallocRefuses) {
  EXPECT_FALSE(limit_main_process_arenas(MapEnvironment(), [](int, int) { return 0; }));
}

}  // namespace
}  // namespace tovanel
