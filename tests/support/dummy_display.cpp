/*
 * Brings up an Xorg server with two equal dummy outputs side by side. The constructor writes a
 * configuration into the display's own folder, starts the server with it, then has xrandr add the
 * mode, place the outputs and probe them, in that order. A missing root right, a server that does
 * not start or a failed xrandr call leaves its reason in failure_.
 */
#include "support/dummy_display.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <chrono>
#include <exception>

#include "support/x_server.hpp"

namespace tovanel::testing {

using namespace std::chrono_literals;

namespace {

// No input devices, no console switching: the server only draws.
constexpr const char* kConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {} {}
    Modes "{}x{}"
  EndSubSection
EndSection
)";

}  // namespace

int run_on_display(const std::string& display, std::vector<std::string> argv) {
  ChildProcess child(std::move(argv), {{"DISPLAY", display}});
  return child.wait(30s);
}

// The default room is exactly the two outputs: 800x600 asks for a 1600x600 screen.
DummyDisplay::DummyDisplay(int width, int height)
    : DummyDisplay(width, height, 2 * width, height) {}

DummyDisplay::DummyDisplay(int width, int height, int room_width, int room_height)
    : width_(width), height_(height) {
  if (::geteuid() != 0) {
    failure_ = "Xorg needs root here";
    return;
  }
  const auto config = folder_.path() / "xorg.conf";
  write_file(config, fmt::format(kConfig, room_width, room_height, width, height));
  // Xorg writes its display number once it listens; -noreset keeps it, and
  // its outputs' layout, between clients.
  const auto log = folder_.path() / "Xorg.log";
  try {
    auto server = start_x_server(
        [&](const std::string& display) {
          return std::vector<std::string>{"Xorg",          display,     "-displayfd", "1",
                                          "-noreset",      "-nolisten", "tcp",        "-config",
                                          config.string(), "-logfile",  log.string()};
        },
        60s);
    server_ = std::move(server.process);
    name_ = std::move(server.name);
  } catch (const std::exception& error) {
    failure_ = std::string(error.what()) + "; see " + log.string();
    return;
  }
  const std::string mode = fmt::format("{}x{}", width, height);
  // DUMMY1 must know the mode before --output can select it; -1 stands for a failed first step.
  // With 800x600 the framebuffer becomes 1600x600 and DUMMY1 starts at 800x0.
  const int laid_out =
      run_on_display(name_, {"xrandr", "--addmode", "DUMMY1", mode}) == 0
          ? run_on_display(name_, {"xrandr", "--fb", fmt::format("{}x{}", 2 * width, height),
                                   "--output", "DUMMY0", "--mode", mode, "--pos", "0x0", "--output",
                                   "DUMMY1", "--mode", mode, "--pos", fmt::format("{}x0", width)})
          : -1;
  // A full query makes the server probe its outputs again; until then the
  // current resources GTK reads still show the screen as it started.
  if (laid_out != 0 || run_on_display(name_, {"xrandr", "--query"}) != 0) {
    // The server stays up and name_ stays set here, so a name alone does not prove a usable
    // layout.
    failure_ = "xrandr could not lay out DUMMY0 and DUMMY1";
  }
}

// Members go in reverse order of declaration: server_ is released before folder_, which holds its
// configuration and log.
DummyDisplay::~DummyDisplay() = default;

}  // namespace tovanel::testing
