#pragma once
// A desktop session of the test's own on a given display: a HOME, a session
// bus whose services (xfconfd, dconf) keep their files there, and the
// desktop programs the test starts into it, each ended by its own id when
// the session goes. With `as_user`, the bus and the programs run as an
// unprivileged user made for the tests (desktops that refuse root); the
// test's own process may still use the bus.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

struct SessionUser {
  uid_t uid;
  gid_t gid;
};

// The unprivileged user the desktop tests run programs as, made once when
// missing; none when this process is not root or the user cannot be made.
std::optional<SessionUser> desktop_test_user();

class DesktopSession {
 public:
  DesktopSession(std::string display, std::string desktop_name,
                 std::optional<SessionUser> as_user = std::nullopt);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Empty when the bus did not start.
  const std::string& bus_address() const { return bus_address_; }
  const std::filesystem::path& home() const { return home_; }
  // What a program of the session sees: DISPLAY, HOME, the XDG folders,
  // XDG_CURRENT_DESKTOP, the bus and dconf as the settings backend.
  std::map<std::string, std::string> environment() const;
  // One more variable for the programs started from now on.
  void set_variable(std::string key, std::string value) {
    extra_[std::move(key)] = std::move(value);
  }
  // Puts environment() into this process, before its first GSettings or bus
  // call: GLib takes its backend and session bus once per process. The
  // process then outlives the bus: GLib would end it when the bus goes.
  void enter();

  // Starts a program of the session; it lives until the session ends.
  void start(std::vector<std::string> argv);
  // Runs a program of the session to its end; its exit code.
  int run(std::vector<std::string> argv);
  // Waits until a window manager has taken the screen (_NET_SUPPORTING_WM_CHECK).
  bool wait_for_window_manager(std::chrono::seconds patience);
  // Waits until a window whose class is `window_class` exists.
  bool wait_for_window(const std::string& window_class, std::chrono::seconds patience);

 private:
  std::vector<std::string> as_session_user(std::vector<std::string> argv) const;

  std::string display_;
  std::string desktop_name_;
  std::optional<SessionUser> user_;
  TempDir folder_;
  std::filesystem::path home_;
  std::string bus_address_;
  std::map<std::string, std::string> extra_;
  std::unique_ptr<ChildProcess> bus_;
  // The bus's process group, which every program of the session joins.
  pid_t group_ = 0;
  // This process's own connection to the bus, once entered.
  void* connection_ = nullptr;
  // Newest last: ended first.
  std::vector<std::unique_ptr<ChildProcess>> programs_;
};

}  // namespace tovanel::testing
