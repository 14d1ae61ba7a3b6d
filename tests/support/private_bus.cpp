#include "support/private_bus.hpp"

#include <chrono>

namespace tovanel::testing {

PrivateBus::PrivateBus(const std::filesystem::path& home) {
  using namespace std::chrono_literals;
  std::filesystem::create_directories(home / "config");
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"},
      std::map<std::string, std::string>{{"HOME", home.string()},
                                         {"XDG_CONFIG_HOME", (home / "config").string()}});
  // A minute, a safety net: the address ends the wait as soon as it is printed.
  address_ = daemon_->read_line(60s).value_or("");
}

}  // namespace tovanel::testing
