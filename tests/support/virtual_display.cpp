/*
 * Gives a test its own X server, with a tray on request, and points the whole process's DISPLAY at
 * it while the object lives. Since DISPLAY is shared by the process, displays that overlap must be
 * destroyed in reverse order for the right value to come back.
 */
#include "support/virtual_display.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/x_server.hpp"

namespace tovanel::testing {

using namespace std::chrono_literals;

VirtualDisplay::VirtualDisplay() {
  // An unset and an empty DISPLAY both leave this empty, and the destructor then unsets the
  // variable.
  if (const char* old = std::getenv("DISPLAY")) previous_display_ = old;
  // -noreset keeps the monitors a test sets up when its last client leaves.
  auto server = start_x_server(
      [](const std::string& display) {
        return std::vector<std::string>{"/usr/bin/Xvfb", display,   "-displayfd",  "1",
                                        "-screen",       "0",       "1280x800x24", "-nolisten",
                                        "tcp",           "-noreset"};
      },
      60s);
  server_ = std::move(server.process);
  name_ = std::move(server.name);
  ::setenv("DISPLAY", name_.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  // The tray is a client of the server, so it goes first.
  tray_.reset();
  server_.reset();
  if (previous_display_.empty()) {
    ::unsetenv("DISPLAY");
  } else {
    ::setenv("DISPLAY", previous_display_.c_str(), 1);
  }
}

bool VirtualDisplay::start_system_tray() {
  tray_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/usr/bin/trayer", "--edge", "top", "--align", "right", "--width", "10", "--height", "32"});
  // A minute, a safety net for a loaded machine: the tray's window ends the wait.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    ChildProcess search({"/usr/bin/xdotool", "search", "--classname", "trayer"});
    // xdotool prints one window id per line; no line means no window yet, and the search is
    // repeated.
    const auto window = search.read_line(5s);
    search.wait(2s);
    if (window && !window->empty()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace tovanel::testing
