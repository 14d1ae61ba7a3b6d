#include "support/private_bus.hpp"

#include "support/process_group.hpp"

#include <chrono>

namespace tovanel::testing {

PrivateBus::PrivateBus(const std::filesystem::path& home) {
  using namespace std::chrono_literals;
  std::filesystem::create_directories(home / "config");
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"},
      std::map<std::string, std::string>{{"HOME", home.string()},
                                         {"XDG_CONFIG_HOME", (home / "config").string()}},
      // It leads a process group, which the services it starts join: they
      // outlive it unless ended with the group.
      0);
  // A minute, a safety net: the address ends the wait as soon as it is printed.
  address_ = daemon_->read_line(60s).value_or("");
}

PrivateBus::~PrivateBus() {
  const pid_t group = daemon_->pid();
  daemon_.reset();
  // The services write into the test's folder until they have ended.
  end_process_group(group);
}

}  // namespace tovanel::testing
