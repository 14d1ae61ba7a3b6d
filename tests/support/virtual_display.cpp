#include "support/virtual_display.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace tovanel::testing {

using namespace std::chrono_literals;

VirtualDisplay::VirtualDisplay() {
  if (const char* old = std::getenv("DISPLAY")) previous_display_ = old;
  int number = 90 + static_cast<int>(::getpid() % 400);
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
         std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
    ++number;
  }
  name_ = ":" + std::to_string(number);
  server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/usr/bin/Xvfb", name_, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  const auto socket = "/tmp/.X11-unix/X" + std::to_string(number);
  for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(25ms);
  if (!std::filesystem::exists(socket)) throw std::runtime_error("Xvfb did not start");
  ::setenv("DISPLAY", name_.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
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
  for (int i = 0; i < 200; ++i) {
    ChildProcess search({"/usr/bin/xdotool", "search", "--classname", "trayer"});
    const auto window = search.read_line(5s);
    search.wait(2s);
    if (window && !window->empty()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace tovanel::testing
