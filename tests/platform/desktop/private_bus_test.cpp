// The private session bus the desktop tests use ends with the services it
// started: xfconfd, left to init once started, would otherwise outlive the
// bus and write into the test's folder while the folder is removed.
#include "support/private_bus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

// The running processes whose environment holds `entry`.
std::vector<std::string> running_with(const std::string& entry) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const auto pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = testing::read_file(process.path() / "stat");
    const auto close = stat.rfind(") ");
    if (close == std::string::npos || stat[close + 2] == 'Z') continue;
    std::string environ = testing::read_file(process.path() / "environ");
    environ.insert(environ.begin(), '\0');
    if (environ.find(std::string(1, '\0') + entry + '\0') != std::string::npos) {
      found.push_back(pid);
    }
  }
  return found;
}

TEST(PrivateBus, EndsTheServicesItStartedBeforeItIsGone) {
  testing::TempDir folder;
  const std::string home = "HOME=" + folder.path().string();
  {
    testing::PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon gave no address";
    testing::ChildProcess query(
        {"xfconf-query", "-c", "private-bus", "-p", "/written", "-n", "-t", "string", "-s", "yes"},
        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    ASSERT_EQ(query.wait(60s), 0);
    // The bus and xfconfd, which it started for the query.
    ASSERT_GE(running_with(home).size(), 2u);
  }
  EXPECT_EQ(running_with(home), std::vector<std::string>{});
}

}  // namespace
}  // namespace tovanel
