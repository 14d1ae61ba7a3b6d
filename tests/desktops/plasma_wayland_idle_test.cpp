// KDE Plasma's compositor on Wayland, headless and without a GPU: the
// screensaver's idle time on KWin comes from KWin's own idle notices, each
// counted from when it came.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/environment.hpp"
#include "desktops/wayland_screen.hpp"
#include "platform/idle_time.hpp"
#include "support/desktop_session.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(KWinWayland, TheIdleTimeIsKWinsAndCountedFromItsNotice) {
  testing::DesktopSession session("", "KDE");
  ASSERT_FALSE(session.bus_address().empty());
  // The packaged binary carries a file capability that root in a container
  // may not use; a copy carries none.
  testing::TempDir bin;
  const fs::path kwin = bin.path() / "kwin_wayland";
  fs::copy_file("/usr/bin/kwin_wayland", kwin);
  session.start({kwin.string(), "--virtual", "--output-count", "2", "--socket", "tovanel-kwin"});
  const fs::path runtime = session.home() / "runtime";
  ASSERT_TRUE(testing::wait_for_entry(runtime, "tovanel-kwin", 120s)) << "KWin made no display";

  // The session's source is KWin's notices.
  MapEnvironment env;
  for (const auto& [key, value] : session.environment()) env.set(key, value);
  env.set("WAYLAND_DISPLAY", "tovanel-kwin");
  std::vector<std::string> said;
  const auto idle =
      make_session_idle_time(env, [&](std::string_view line) { said.emplace_back(line); });
  ASSERT_NE(idle, nullptr) << (said.empty() ? "" : said.front());
  EXPECT_TRUE(said.empty());

  testing::expect_idle_counted_from_each_notice(runtime / "tovanel-kwin", 1, {});
}

}  // namespace
}  // namespace tovanel
