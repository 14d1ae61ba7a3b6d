// A GPU is told from the render nodes under a DRI folder, and Mesa's word.
#include "platform/gpu_presence.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

TEST(GpuPresence, ARenderNodeIsAGpuUnlessMesaIsToldToDrawInSoftware) {
  const struct {
    const char* name;
    // The entries of the DRI folder; none: there is no folder.
    std::optional<std::vector<std::string>> entries;
    std::map<std::string, std::string, std::less<>> env;
    bool expected;
  } cases[] = {
      {"no DRI folder", std::nullopt, {}, false},
      {"an empty DRI folder", std::vector<std::string>{}, {}, false},
      {"a display card without a render node",
       std::vector<std::string>{"card0", "by-path"},
       {},
       false},
      {"a render node", std::vector<std::string>{"card0", "renderD128"}, {}, true},
      {"software drawing asked for",
       std::vector<std::string>{"renderD128"},
       {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
       false},
      {"software drawing declined",
       std::vector<std::string>{"renderD128"},
       {{"LIBGL_ALWAYS_SOFTWARE", "false"}},
       true},
  };
  for (const auto& c : cases) {
    testing::TempDir root;
    const auto dri = root.path() / "dri";
    if (c.entries) {
      std::filesystem::create_directory(dri);
      for (const auto& name : *c.entries) testing::write_file(dri / name, "");
    }
    EXPECT_EQ(has_gpu_renderer(MapEnvironment(c.env), dri), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tovanel
