// The page's processes get the memory settings the user has not made, and
// the program's empty speech synthesizer.
#include "platform/page_process_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tovanel {
namespace {

// Keeps the order in which the settings come back, so the expected lists also fix that
// GLIBC_TUNABLES precedes JSC_useJIT. The values are left out and not compared.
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
    // With no speech folder given, LD_LIBRARY_PATH does not appear in the expected lists. The last
    // row shows that a variable present but empty counts as the user's choice, so nothing is set
    // over it.
    EXPECT_EQ(names(page_process_settings(MapEnvironment(c.env), std::nullopt)), c.expected)
        << c.name;
  }
}

TEST(PageProcessSettings, TheSpeechStandInComesBeforeTheUsersLibraryFolders) {
  using Env = std::map<std::string, std::string, std::less<>>;
  const struct {
    const char* name;
    Env env;
    const char* expected;
  } cases[] = {
      {"no folders of the user's", {}, "/opt/tovanel/speech"},
      {"set to nothing", {{"LD_LIBRARY_PATH", ""}}, "/opt/tovanel/speech"},
      {"the user's, kept in order",
       {{"LD_LIBRARY_PATH", "/home/a/lib:/usr/local/lib"}},
       "/opt/tovanel/speech:/home/a/lib:/usr/local/lib"},
  };
  for (const auto& c : cases) {
    const auto settings =
        page_process_settings(MapEnvironment(c.env), std::filesystem::path("/opt/tovanel/speech"));
    // The speech setting is looked up by name because these environments leave the malloc and JIT
    // variables unset, so those settings are in the list too.
    const auto path = std::find_if(settings.begin(), settings.end(), [](const auto& setting) {
      return setting.name == "LD_LIBRARY_PATH";
    });
    // This has to stop the test, since the next line dereferences the iterator.
    ASSERT_NE(path, settings.end()) << c.name;
    // An empty LD_LIBRARY_PATH gives the folder alone, with no colon after it: the dynamic linker
    // would read an empty entry as the current directory.
    EXPECT_EQ(path->value, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tovanel
