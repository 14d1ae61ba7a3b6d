// After an update has swapped the program's folder, a restart runs the new
// tree's executable through the path resolved at start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/process_restart.hpp"
#include "support/temp_dir.hpp"
#include "support/update_package.hpp"
#include "update/package_install.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;

std::string stub(const std::string& name) {
  return "#!/bin/sh\necho \"" + name + " $TOVANEL_RESTARTED_FROM $2\" > \"$1\"\n";
}

TEST(UpdateRestart, RunsTheSwappedInExecutableKeepingTheRestartMark) {
  testing::TempDir temp;
  const fs::path install = temp.path() / "tovanel";
  fs::create_directories(install);
  const fs::path executable = install / "tovanel-desktop";
  testing::write_file(executable, stub("old"));
  fs::permissions(executable, fs::perms::owner_all);
  testing::write_file(install / ".tovanel-install", "");
  // Resolved before the swap, as the program does at start.
  const fs::path resolved = fs::canonical(executable);

  const fs::path archive = temp.path() / "package.tar.gz";
  testing::write_tar_gz(archive, {{.name = "tovanel-desktop", .content = stub("new"), .mode = 0755},
                                  {.name = ".tovanel-install"}});
  ASSERT_TRUE(install_package(archive, install, "tovanel-desktop", {}));

  const fs::path out = temp.path() / "started";
  auto environment = current_environment();
  environment.push_back("TOVANEL_RESTARTED_FROM=1");  // a stale mark is replaced
  const auto pid = start_replacement(resolved, {"tovanel-desktop", out.string(), "--automation"},
                                     environment, 4242);
  ASSERT_TRUE(pid) << pid.error();
  int status = 0;
  ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
  EXPECT_EQ(testing::read_file(out), "new 4242 --automation\n");

  const auto missing = start_replacement(temp.path() / "gone", {}, environment, 4242);
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace tovanel
