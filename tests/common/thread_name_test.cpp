/*
 * Names a fresh thread from within itself for each case and reads the name back from the kernel,
 * so the test runner's own thread keeps its name.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/thread_name.hpp"

namespace tovanel {
namespace {

std::string own_thread_name() {
  // The thread's own id is needed in the path, since /proc/self/comm would give the main thread's
  // name.
  std::ifstream comm("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Linux refuses a name of more than 15 bytes outright; the name is cut instead.
TEST(ThreadName, NamesTheCallingThreadAndCutsALongName) {
  const std::vector<std::tuple<std::string, std::string>> cases = {
      {"idle-watch", "idle-watch"},
      {"instance-listen", "instance-listen"},
      {"a-name-of-twenty-chars", "a-name-of-twent"},
  };
  for (const auto& [asked, shown] : cases) {
    std::string seen;
    std::thread([&, asked = asked] {
      name_this_thread(asked);
      seen = own_thread_name();
    }).join();
    EXPECT_EQ(seen, shown) << asked;
  }
}

}  // namespace
}  // namespace tovanel
