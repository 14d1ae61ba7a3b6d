#pragma once
// Start with the desktop login.
#include <expected>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "common/environment.hpp"
#include "common/result.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/package_identity.hpp"

namespace tovanel {

// $XDG_CONFIG_HOME/autostart/com.tovanel.desktop.desktop starting `executable`.
// Desktops turn a login program off in this same file, so an existing entry
// keeps every key but the ones the program owns: Type, Name, Comment and Exec.
class XdgAutostart final : public AutostartEntry {
 public:
  XdgAutostart(const Environment& env, std::filesystem::path executable, std::ostream& errors)
      : env_(env), executable_(std::move(executable)), errors_(errors) {}
  std::filesystem::path entry_file() const;
  // An entry that cannot be read is written anew, with a line on `errors`.
  Result<void, std::string> enable() override;
  Result<AutostartEntryState, std::string> state() const override {
    return read_autostart_entry_state(entry_file());
  }

 private:
  const Environment& env_;
  std::filesystem::path executable_;
  std::ostream& errors_;
};

struct AutostartDeps {
  const PackageIdentity& package;
  AutostartService& autostart;
  // The package's startup task; only packaged runs call it.
  std::function<Result<void, std::string>()> enable_startup_task;
  std::ostream& errors;
};

// Enables one of the two at every start. Failures go to `errors` as one line.
bool enable_autostart(const AutostartDeps& deps);

}  // namespace tovanel
