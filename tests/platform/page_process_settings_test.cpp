// The page's processes get the memory settings the user has not made.
#include "platform/page_process_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tovanel {
namespace {

std::vector<std::string> names(const std::vector<EnvironmentSetting>& settings) {
  std::vector<std::string> out;
  for (const auto& setting : settings) out.emplace_back(setting.name);
  return out;
}

TEST(PageProcessSettings, OnlyWhatTheUserLeftUnsetIsSet) {
  using Env = std::map<std::string, std::string, std::less<>>;
  const struct {
    const char* name;
    Env env;
    std::vector<std::string> expected;
  } cases[] = {
      {"nothing set", {{"HOME", "/home/a"}}, {"GLIBC_TUNABLES", "JSC_useJIT"}},
      {"the user's own malloc tuning",
       {{"GLIBC_TUNABLES", "glibc.malloc.arena_max=1"}},
       {"JSC_useJIT"}},
      {"the JIT asked for", {{"JSC_useJIT", "true"}}, {"GLIBC_TUNABLES"}},
      {"set, even to nothing", {{"GLIBC_TUNABLES", ""}, {"JSC_useJIT", ""}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(page_process_settings(MapEnvironment(c.env))), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tovanel
