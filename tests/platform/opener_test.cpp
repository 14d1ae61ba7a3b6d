// What the opener starts (the user's browser, file manager) runs with the
// environment it is given, not the one this process has made for its pages.
#include "platform/opener.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

TEST(XdgOpener, StartsItsProgramWithTheGivenEnvironmentAlone) {
  testing::TempDir temp;
  const fs::path script = temp.path() / "print-environment";
  testing::write_file(script,
                      "#!/bin/sh\nprintf '%s\\n' \"$HOME\" \"${JSC_useJIT-unset}\" > \"$1\"\n");
  fs::permissions(script, fs::perms::owner_all);
  // As the program sets its page processes' settings in its own environment.
  ::setenv("JSC_useJIT", "false", 1);
  const fs::path out = temp.path() / "environment.txt";
  const auto opened =
      XdgOpener({"PATH=/usr/bin:/bin", "HOME=/home/someone"}, script.string()).open(out.string());
  ::unsetenv("JSC_useJIT");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(testing::read_file(out), "/home/someone\nunset\n");
}

}  // namespace
}  // namespace tovanel
