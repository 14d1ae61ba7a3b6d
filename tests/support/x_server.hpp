#pragma once
// The X servers the tests start (Xvfb, Xorg) take their display numbers from a
// range of their own, TOVANEL_TEST_DISPLAYS ("first-last", 200-999 unless
// set), well above the displays a desktop or a developer's own servers use,
// and skip any number that is taken there: a server left to pick a free
// number itself (-displayfd alone) starts at :0, on another run's display.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace tovanel::testing {

struct DisplayRange {
  int first = 200;
  int last = 999;
};

// The range from TOVANEL_TEST_DISPLAYS; a malformed value throws, naming it.
DisplayRange test_display_range();

// Whether display `number` is in use: its lock file names a running process, or
// a server listens on its socket (in the file system or the abstract one). A
// socket or lock file a killed server left behind does not count.
bool display_taken(int number);

struct XServer {
  std::unique_ptr<ChildProcess> process;
  std::string name;  // ":<number>"
};

// Starts `argv_for(":<number>")` on the first number of the range that is not
// taken; the command must write the number to its output once it listens
// (-displayfd 1). A number another server took meanwhile makes it end at once:
// the next one is tried. Throws when no number of the range could be had.
XServer start_x_server(const std::function<std::vector<std::string>(const std::string&)>& argv_for,
                       std::chrono::seconds patience);

}  // namespace tovanel::testing
