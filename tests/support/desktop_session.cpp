/*
 * Runs a private desktop session for tests: a home folder, a D-Bus session bus and programs on a
 * given display, optionally under a separate test user. The constructor prepares the folders and
 * starts the bus, whose printed address environment() then hands to whatever start and run launch.
 * Calling enter puts the test process itself into the same session. Two polling helpers watch the
 * display for a window manager or a window, and the destructor takes everything down in a fixed
 * order.
 */
#include "support/desktop_session.hpp"

#include "support/process_group.hpp"

#include <gio/gio.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace tovanel::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTestUser = "tovanel-desktop-test";

// A session bus that, unlike the stock one, also lets the test's own process
// in when the bus runs as the test user.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// getpwnam returns storage that the next lookup may overwrite, so the two ids are copied out at
// once.
std::optional<SessionUser> look_up(const char* name) {
  const passwd* entry = ::getpwnam(name);
  if (entry == nullptr) return std::nullopt;
  return SessionUser{entry->pw_uid, entry->pw_gid};
}

}  // namespace

// Only root can add a user or switch to one, so other callers get none. The exit code of useradd
// is not looked at: the second lookup decides.
std::optional<SessionUser> desktop_test_user() {
  if (::geteuid() != 0) return std::nullopt;
  if (auto found = look_up(kTestUser)) return found;
  ChildProcess add(
      {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kTestUser});
  add.wait(30s);
  return look_up(kTestUser);
}

DesktopSession::DesktopSession(std::string display, std::string desktop_name,
                               std::optional<SessionUser> as_user)
    : display_(std::move(display)),
      desktop_name_(std::move(desktop_name)),
      user_(as_user),
      home_(folder_.path() / "home") {
  for (const char* sub : {"config", "cache", "data", "runtime"}) {
    fs::create_directories(home_ / sub);
  }
  // Written by the test process, which stays its owner; the test user reads it through the group
  // and others bits set below.
  write_file(folder_.path() / "bus.conf", kBusConfig);
  if (user_) {
    // The test user reaches its home through the test's folder.
    fs::permissions(folder_.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(folder_.path() / "bus.conf", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::others_read);
    // The iterator yields what is inside home_ but not home_ itself, which therefore gets its own
    // chown afterwards.
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      if (::chown(entry.path().c_str(), user_->uid, user_->gid) != 0) break;
    }
    if (::chown(home_.c_str(), user_->uid, user_->gid) != 0) return;
  }
  // A runtime folder has to be closed to everyone but its owner.
  fs::permissions(home_ / "runtime", fs::perms::owner_all);
  auto env = environment();
  // The address is known only once the bus has printed it, so no entry for it is passed to the
  // bus.
  env.erase("DBUS_SESSION_BUS_ADDRESS");
  // The bus leads the session's process group: what it starts for the
  // session (xfconfd, dconf, ...) outlives it unless ended with the group.
  bus_ = std::make_unique<ChildProcess>(
      as_session_user({"dbus-daemon", "--config-file=" + (folder_.path() / "bus.conf").string(),
                       "--nofork", "--print-address"}),
      env, 0);
  // Started with process group 0, the bus leads a group whose id equals its own pid. The number is
  // kept apart because it is still needed after bus_ is gone.
  group_ = bus_->pid();
  // A minute, a safety net: the address ends the wait as soon as it is printed.
  bus_address_ = bus_->read_line(60s).value_or("");
}

DesktopSession::~DesktopSession() {
  // The programs first, newest first, then the bus, then what it started.
  while (!programs_.empty()) programs_.pop_back();
  // Destroying a ChildProcess kills just that one process, so the bus's own children remain for
  // the group's end below.
  bus_.reset();
  // Waited for: they write into the session's home until they have ended,
  // and the home goes next.
  end_process_group(group_);
  if (connection_ != nullptr) g_object_unref(connection_);
}

std::map<std::string, std::string> DesktopSession::environment() const {
  std::map<std::string, std::string> env = extra_;
  // merge leaves keys that are already there alone, so an entry in extra_ wins over the default
  // listed here.
  env.merge(std::map<std::string, std::string>{
      {"DISPLAY", display_},
      {"HOME", home_.string()},
      {"XDG_CONFIG_HOME", (home_ / "config").string()},
      {"XDG_CACHE_HOME", (home_ / "cache").string()},
      {"XDG_DATA_HOME", (home_ / "data").string()},
      {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
      {"XDG_CURRENT_DESKTOP", desktop_name_},
      {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
      {"GSETTINGS_BACKEND", "dconf"},
      // No accessibility bus, and no GVFS daemons: the desktops need neither.
      {"NO_AT_BRIDGE", "1"},
      {"GIO_USE_VFS", "local"},
  });
  return env;
}

// The variables have to be set first, because GLib reads the bus address from the environment when
// it connects. They also reach each later ChildProcess, which copies the test's environment.
void DesktopSession::enter() {
  for (const auto& [key, value] : environment()) ::setenv(key.c_str(), value.c_str(), 1);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // GLib's default for this shared connection is to end the process when the bus goes away, which
  // would take the test down with the session.
  if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
  connection_ = bus;
}

// setpriv replaces itself with the program, so the pid held by ChildProcess is the program's own
// and a kill reaches it directly.
std::vector<std::string> DesktopSession::as_session_user(std::vector<std::string> argv) const {
  if (!user_) return argv;
  std::vector<std::string> wrapped{"setpriv", "--reuid=" + std::to_string(user_->uid),
                                   "--regid=" + std::to_string(user_->gid), "--clear-groups"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

void DesktopSession::start(std::vector<std::string> argv) {
  programs_.push_back(
      std::make_unique<ChildProcess>(as_session_user(std::move(argv)), environment()));
}

// The child joins the bus's group, so whatever it leaves running in that group is ended with the
// session. A result of -1 means it had not exited within the minute after its output ended.
int DesktopSession::run(std::vector<std::string> argv) {
  ChildProcess child(as_session_user(std::move(argv)), environment(), group_);
  // Drained before waiting: a child that filled the pipe would block on its next write and never
  // exit.
  child.read_all();
  return child.wait(60s);
}

bool DesktopSession::wait_for_window_manager(std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    ChildProcess check({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", display_}});
    const auto line = check.read_line(10s);
    check.wait(5s);
    // xprop prints "window id" only when the root window carries the property, which a running
    // window manager sets; otherwise it reports the property as not found.
    if (line && line->find("window id") != std::string::npos) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

bool DesktopSession::wait_for_window(const std::string& window_class,
                                     std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // The deadline is checked between rounds, so a slow last round can overrun it by up to 15
  // seconds.
  while (std::chrono::steady_clock::now() < deadline) {
    ChildProcess search({"xdotool", "search", "--class", window_class}, {{"DISPLAY", display_}});
    const auto window = search.read_line(10s);
    search.wait(5s);
    // xdotool prints one window id per line and nothing without a match, so any first line means a
    // window was found.
    if (window && !window->empty()) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

}  // namespace tovanel::testing
