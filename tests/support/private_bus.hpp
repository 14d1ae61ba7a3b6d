#pragma once
// A session bus of the test's own (dbus-daemon), whose activated services keep
// their files in a folder of the test.
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.hpp"

namespace tovanel::testing {

class PrivateBus {
 public:
  // Services the bus starts get HOME and XDG_CONFIG_HOME inside `home`.
  explicit PrivateBus(const std::filesystem::path& home);
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // Ends the bus and the services it started, and waits until they have.
  ~PrivateBus();
  // Empty when dbus-daemon did not start.
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace tovanel::testing
