// The tests' X servers on display numbers of their own range, past any that
// is taken.
#include "support/x_server.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A range no other run uses, for this process alone.
class RangeOfOurOwn {
 public:
  explicit RangeOfOurOwn(const char* range) {
    if (const char* old = std::getenv("TOVANEL_TEST_DISPLAYS")) previous_ = old;
    ::setenv("TOVANEL_TEST_DISPLAYS", range, 1);
  }
  ~RangeOfOurOwn() {
    if (previous_.empty()) {
      ::unsetenv("TOVANEL_TEST_DISPLAYS");
    } else {
      ::setenv("TOVANEL_TEST_DISPLAYS", previous_.c_str(), 1);
    }
  }

 private:
  std::string previous_;
};

testing::XServer xvfb() {
  return testing::start_x_server(
      [](const std::string& display) {
        return std::vector<std::string>{"/usr/bin/Xvfb", display, "-displayfd", "1",
                                        "-nolisten",     "tcp"};
      },
      60s);
}

int number_of(const testing::XServer& server) {
  return std::stoi(server.name.substr(1));
}

// What a server killed outright leaves behind of display `number`.
void remove_left_files(int number) {
  fs::remove("/tmp/.X" + std::to_string(number) + "-lock");
  fs::remove("/tmp/.X11-unix/X" + std::to_string(number));
}

TEST(TestXServers, TakeNumbersOfTheirRangeAndSkipTakenOnes) {
  const RangeOfOurOwn range("9900-9919");
  ASSERT_FALSE(testing::display_taken(9900)) << "another run holds :9900";
  remove_left_files(9900);
  // A lock file naming a process that is gone, and a socket nobody listens
  // on: neither makes 9900 taken.
  testing::write_file("/tmp/.X9900-lock", "    999999\n");
  {
    const fs::path socket_file = "/tmp/.X11-unix/X9900";
    fs::create_directories(socket_file.parent_path());
    const UniqueFd left(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_file.c_str());
    ASSERT_EQ(::bind(left.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  }
  EXPECT_FALSE(testing::display_taken(9900));

  std::vector<int> used;
  {
    const auto first = xvfb();
    used.push_back(number_of(first));
    EXPECT_EQ(first.name, ":9900");
    EXPECT_TRUE(testing::display_taken(9900));
    // A second server passes the number the first holds.
    const auto second = xvfb();
    used.push_back(number_of(second));
    EXPECT_GT(number_of(second), 9900);
    EXPECT_LE(number_of(second), 9919);
  }
  for (const int number : used) remove_left_files(number);
}

TEST(TestXServers, AMalformedRangeIsRefusedByName) {
  for (const char* text : {"200", "200-", "999-200", "a-b", "-5-9"}) {
    const RangeOfOurOwn range(text);
    try {
      (void)testing::test_display_range();
      ADD_FAILURE() << text << " was taken for a range";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("TOVANEL_TEST_DISPLAYS"), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace tovanel
