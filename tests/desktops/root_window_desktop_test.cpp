// The X root window with no desktop program drawing over it, on Xorg's dummy
// driver with two real outputs: every monitor shows its own photo after each
// change of the outputs.
#include <gtest/gtest.h>

#include "desktops/x_monitor_changes.hpp"

namespace tovanel {
namespace {

TEST(BareRootWindow, EachMonitorShowsItsPhotoAfterEveryMonitorChange) {
  // No desktop of a known kind and no program drawing one.
  testing::check_x_monitor_changes("", {}, false);
}

}  // namespace
}  // namespace tovanel
