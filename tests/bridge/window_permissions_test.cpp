// Each window calls only the commands whose rows name it.
#include "bridge/window_permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"

namespace tovanel {
namespace {

using nlohmann::json;
using testing::TestApp;

// The cases compare whole reply texts with this one, so a command that fails for a reason of its
// own is not mistaken for a refusal, and a refusal has to name the command that was asked for.
std::string refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// A label counts only as a whole and in its exact case, and an unknown one gives an empty
// optional. The screensaver label needs at least one digit after its hyphen and nothing but
// digits: "screensaver-12" passes, while "screensaver-1x" and "screensaver--1" do not.
TEST(WindowPermissions, LabelsNameTheirKindExactly) {
  const struct {
    const char* label;
    std::optional<PageWindow> kind;
  } cases[] = {
      {"main", PageWindow::Main},
      {"viewer", PageWindow::Viewer},
      {"screensaver-0", PageWindow::Screensaver},
      {"screensaver-12", PageWindow::Screensaver},
      {"main2", std::nullopt},
      {"Main", std::nullopt},
      {"xviewer", std::nullopt},
      {"viewer ", std::nullopt},
      {"screensaver-", std::nullopt},
      {"screensaver-1x", std::nullopt},
      {"screensaver--1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(page_window_of(c.label), c.kind) << c.label;
}

TEST(WindowPermissions, ARefusedCallRunsNoBody) {
  TestApp app;
  // Atomic because a pooled body may run on another thread than the one that reads the count.
  std::atomic<int> runs = 0;
  // One entry of each sort, so the check is shown to come before the body for synchronous and
  // pooled commands alike. The bodies hold a reference to the counter, which is declared before
  // the dispatcher and so outlives it.
  std::vector<CommandEntry> table{
      sync_command<>("main_only", kMainWindow, [&](AppContext&) { ++runs; }),
      pooled_command<>("viewer_only", kViewerWindow, kBareJoinFailure,
                       [&](AppContext&) { ++runs; }),
  };
  Dispatcher dispatcher(app.context, std::move(table));
  for (const char* window : {"viewer", "screensaver-0", "main2", ""}) {
    EXPECT_EQ(testing::call_once(dispatcher, {"main_only", json::object(), window}).text,
              refusal("main_only"))
        << window;
  }
  // The main window is no superuser: a command whose row names only the viewer is refused to it as
  // well.
  EXPECT_EQ(testing::call_once(dispatcher, {"viewer_only", json::object(), "main"}).text,
            refusal("viewer_only"));
  EXPECT_EQ(runs, 0);
  // The allowed call brings the count from 0 to exactly 1, which proves that the zero above came
  // from the refusals and not from a body that never counts.
  EXPECT_TRUE(testing::call_once(dispatcher, {"main_only", json::object(), "main"}).resolved);
  EXPECT_EQ(runs, 1);
}

TEST(WindowPermissions, TheViewerAndTheScreensaverReachOnlyTheirOwnCommands) {
  const struct {
    const char* window;
    const char* command;
    bool allowed;
  } cases[] = {
      {"viewer", "save_settings", false},
      {"viewer", "set_screensaver_pin", false},
      {"viewer", "logout", false},
      {"viewer", "sync_now", false},
      {"viewer", "get_bootstrap", false},
      {"viewer", "reset_development_data", false},
      {"viewer", "plugin:updater|check", false},
      {"viewer", "plugin:app|version", false},
      {"viewer", "plugin:dialog|open", false},
      {"viewer", "viewer_get_session", true},
      {"viewer", "plugin:window|close", true},
      {"viewer", "plugin:event|unlisten", true},
      {"screensaver-0", "save_settings", false},
      {"screensaver-0", "set_screensaver_pin", false},
      {"screensaver-1", "logout", false},
      {"screensaver-1", "sync_now", false},
      {"screensaver-0", "viewer_get_session", false},
      {"screensaver-0", "plugin:window|destroy", false},
      {"screensaver-0", "plugin:event|unlisten", true},
      {"screensaver-1", "verify_screensaver_pin", true},
      {"screensaver-0", "screensaver_active", true},
      {"main", "screensaver_active", false},
      {"main", "plugin:window|close", false},
      {"main", "plugin:window|destroy", false},
      {"main", "viewer_get_session", false},
      {"main", "plugin:app|version", true},
      {"main", "plugin:updater|check", true},
      {"main", "get_bootstrap", true},
      {"main2", "get_bootstrap", false},
      {"xviewer", "plugin:window|close", false},
      {"", "plugin:event|listen", false},
  };
  TestApp app;
  // The labels "main2", "xviewer" and "" get no window here, and calls in their name must still be
  // answered with the ordinary refusal.
  for (const char* label : {"main", "viewer", "screensaver-0", "screensaver-1"}) {
    WindowConfig window;
    window.label = label;
    app.shell.add_window(window);
  }
  Dispatcher dispatcher(app.context, command_table());
  for (const auto& c : cases) {
    const auto reply =
        testing::call_once(dispatcher, CommandCall{c.command, json::object(), c.window});
    if (c.allowed) {
      // Allowed means only that the permission check let the call through. The calls carry an
      // empty argument object, so the command may still fail in its own way, and the test accepts
      // any text but the refusal.
      EXPECT_NE(reply.text, refusal(c.command)) << c.window << " " << c.command;
    } else {
      EXPECT_FALSE(reply.resolved) << c.window << " " << c.command;
      EXPECT_EQ(reply.text, refusal(c.command)) << c.window << " " << c.command;
    }
  }
  // Nothing refused reached the shell: no window closed, nothing shown.
  for (const auto& line : app.shell.log()) {
    // The viewer may close its own window, so a close line for it is legitimate; only one for the
    // main window would come from a refused row.
    EXPECT_FALSE(line.starts_with("close_window main")) << line;
  }
}

// Being allowed to call the listen command is not enough, since the event name is checked per
// window too. That second refusal has its own wording, "Event ..." in place of "Command ...".
TEST(WindowPermissions, EachWindowListensOnlyToTheEventsOfItsPage) {
  const struct {
    const char* window;
    const char* event;
    bool allowed;
  } cases[] = {
      {"screensaver-1", "screensaver-stopped", true},
      {"screensaver-2", "bootstrap_updated", false},
      {"screensaver-1", "viewer-reload", false},
      {"viewer", "viewer-reload", true},
      {"viewer", "tovanel://close-requested", true},
      {"viewer", "bootstrap_updated", false},
      {"viewer", "screensaver-stopped", false},
      {"main", "bootstrap_updated", true},
      {"main", "thumbnail-ready", true},
      {"main", "screensaver-stopped", false},
      {"main", "tovanel://close-requested", false},
      {"main", "made-up-event", false},
  };
  TestApp app;
  for (const char* label : {"main", "viewer", "screensaver-1", "screensaver-2"}) {
    WindowConfig window;
    window.label = label;
    app.shell.add_window(window);
  }
  Dispatcher dispatcher(app.context, command_table());
  for (const auto& c : cases) {
    const auto reply = testing::call_once(
        dispatcher, CommandCall{"plugin:event|listen", json{{"event", c.event}}, c.window});
    EXPECT_EQ(reply.resolved, c.allowed) << c.window << " " << c.event << ": " << reply.text;
    if (!c.allowed) {
      EXPECT_EQ(reply.text, std::string("Event ") + c.event + " not allowed by ACL")
          << c.window << " " << c.event;
    }
    // The log keeps growing over the rows, as they share one shell. No pair of window and event
    // occurs twice in the table, so a line left by an earlier row cannot satisfy a later one.
    const auto log = app.shell.log();
    const bool listened = std::any_of(log.begin(), log.end(), [&](const std::string& line) {
      return line.starts_with(std::string("listen_event ") + c.window + " " + c.event);
    });
    // Checked both ways: an allowed listen must have reached the shell, and a refused one must
    // have left no trace there, whatever its reply said.
    EXPECT_EQ(listened, c.allowed) << c.window << " " << c.event;
  }
}

}  // namespace
}  // namespace tovanel
