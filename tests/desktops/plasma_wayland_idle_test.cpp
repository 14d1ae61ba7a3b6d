// KDE Plasma's compositor on Wayland, headless and without a GPU: the
// screensaver's idle time on KWin comes from KWin's own idle notices, each
// counted from when it came.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/environment.hpp"
#include "desktops/wayland_screen.hpp"
#include "platform/idle_time.hpp"
#include "support/desktop_session.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

TEST(KWinWayland, TheIdleTimeIsKWinsAndCountedFromItsNotice) {
  testing::DesktopSession session("", "KDE");
  ASSERT_FALSE(session.bus_address().empty());
  const auto kwin = testing::start_headless_kwin(session, "tovanel-kwin", 2);
  ASSERT_TRUE(kwin) << kwin.error();
  const fs::path runtime = session.home() / "runtime";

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
