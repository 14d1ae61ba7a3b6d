#pragma once
// Start with the desktop login, and the desktop shortcut of packaged runs.
#include <expected>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "common/environment.hpp"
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
  std::expected<void, std::string> enable() override;
  std::expected<AutostartEntryState, std::string> state() const override {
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
  std::function<std::expected<void, std::string>()> enable_startup_task;
  std::ostream& errors;
};

// Enables one of the two at every start. Failures go to `errors` as one line.
bool enable_autostart(const AutostartDeps& deps);

struct ShortcutSpec {
  std::string name;
  std::string target_path;
  std::string arguments;       // empty: none
  std::string working_folder;  // empty: none
  std::string icon_path;       // empty: none
  unsigned icon_index = 0;
  std::string description;  // empty: none
};

class ShortcutCreator {
 public:
  virtual ~ShortcutCreator() = default;
  virtual std::expected<void, std::string> create_desktop_shortcut(const ShortcutSpec& spec) = 0;
};

// A desktop entry "<name>.desktop" in the XDG desktop folder.
class XdgShortcutCreator final : public ShortcutCreator {
 public:
  explicit XdgShortcutCreator(const Environment& env) : env_(env) {}
  std::expected<void, std::string> create_desktop_shortcut(const ShortcutSpec& spec) override;

 private:
  const Environment& env_;
};

struct ShortcutDeps {
  const Environment& env;
  const PackageIdentity& package;
  ShortcutCreator& creator;
  std::ostream& errors;
};

// Makes the shortcut once per package folder (marker ".desktop_shortcut_v2").
// Runs without package identity do nothing.
void ensure_desktop_shortcut(const ShortcutDeps& deps);

}  // namespace tovanel
