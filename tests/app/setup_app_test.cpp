/*
 * Runs the program's start-up steps against test doubles and checks what they leave behind: the
 * calls recorded by the shell, the tray icon, the start-up outcome and the files under a temporary
 * data folder. The fixture points APPDATA at that folder, registers a hidden main window and a
 * monitor, and each of its tests then calls setup_app once. Some tests go on to send a command
 * through a Dispatcher, because the window's first showing and the tray's language depend on state
 * that setup_app left in the same context. The remaining tests call the tray, close and watchdog
 * functions directly.
 */
#include "app/setup_app.hpp"
#include "app/tray.hpp"
#include "common/result.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "app/command_table.hpp"
#include "app/core_commands.hpp"
#include "bridge/dispatcher.hpp"
#include "core/backend_session.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"
#include "storage/db/user_records.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Always succeeds, so the count tells whether start-up got as far as enabling autostart.
class CountingAutostart final : public AutostartService {
 public:
  int enabled = 0;
  Result<void, std::string> enable() override {
    ++enabled;
    return {};
  }
};

// Member order matters. services is built from autostart, errors and base, which must exist before
// it. outcome is declared after t, autostart and errors, so a listener or thread it still holds is
// destroyed while they are alive; base goes last, taking the folder with it.
struct SetupFixture : ::testing::Test {
  testing::TempDir base;
  testing::TestApp t;
  CountingAutostart autostart;
  std::ostringstream errors;
  SetupOutcome outcome;
  // Nothing in the fixture creates the "run" folder, so a listener in the outcome also shows that
  // start-up made a place for its socket.
  SetupServices services{autostart,   errors, {}, base.path() / "run" / "instance.sock",
                         [](auto) {}, {}};

  // Must run before setup_app: the data folder is derived from APPDATA, and the main window has to
  // exist, still hidden, for the sizing and showing steps to act on it.
  void SetUp() override {
    t.env.set("APPDATA", base.path().string());
    t.shell.add_window(WindowConfig{"main", "index.html", "Tovanel", 1120, 760, {}, {}, false});
    t.shell.set_monitor(MonitorInfo{"screen", 0, 0, 1366, 768, 1.0});
  }
  // Matches a whole log line, not a part of one. The log is fetched once so that begin and end
  // belong to the same sequence.
  bool logged(const std::string& line) {
    const auto log = t.shell.log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

TEST_F(SetupFixture, WithoutAFileTheReadySignalShowsTheSizedMainWindow) {
  ASSERT_TRUE(setup_app(t.context, services, std::nullopt, outcome));
  // Start-up itself leaves the window hidden and just opens this gate; the window becomes visible
  // when the page reports ready below.
  EXPECT_TRUE(t.gate.may_show);
  EXPECT_TRUE(t.tray.has_tray("myrtel-main-tray"));
  EXPECT_EQ(autostart.enabled, 1);
  EXPECT_TRUE(outcome.listener);
  EXPECT_TRUE(outcome.threads.empty()) << "no watchdog without package identity";
  EXPECT_TRUE(
      fs::exists(base.path() / "com.tovanel.desktop" / "Tovanel" / "db" / "tovanel_desktop.db"));
  // The configured 1120x760 is replaced by a size fitted to the monitor: 1256 is about 92% of 1366
  // and 691 about 90% of 768.
  EXPECT_TRUE(logged("set_window_size main 1256x691")) << ::testing::PrintToString(t.shell.log());
  EXPECT_TRUE(logged("center_window main"));
  EXPECT_FALSE(t.shell.window("main")->visible);

  Dispatcher dispatcher(t.context, command_table());
  testing::ReplyLog replies;
  dispatcher.handle(CommandCall{"notify_main_ready", nlohmann::json::object(), "main"},
                    replies.responder());
  // wait_for blocks until the reply has arrived, so the visibility check after it cannot run ahead
  // of the command.
  EXPECT_EQ(replies.wait_for(1)[0].text, "null");
  EXPECT_TRUE(t.shell.window("main")->visible);
}

TEST_F(SetupFixture, AFailedResizeStillCentresTheMainWindow) {
  // The shell logs the call even when it is told to fail, so the refused resize and the centring
  // after it can both be found.
  t.shell.fail("set_window_size", "resize refused");
  ASSERT_TRUE(setup_app(t.context, services, std::nullopt, outcome));
  EXPECT_TRUE(logged("set_window_size main 1256x691")) << ::testing::PrintToString(t.shell.log());
  EXPECT_TRUE(logged("center_window main")) << ::testing::PrintToString(t.shell.log());
}

TEST_F(SetupFixture, WithAFileTheViewerOpensAndTheReadySignalShowsNothing) {
  // The file is never written: start-up passes the path on without needing the picture to exist.
  const fs::path photo = base.path() / "sea.jpg";
  ASSERT_TRUE(setup_app(t.context, services, photo, outcome));
  EXPECT_FALSE(t.gate.may_show);
  EXPECT_TRUE(logged("hide_window main"));
  // Joined before the viewer is inspected, since the opening may happen on one of these threads.
  for (auto& thread : outcome.threads) thread.join();
  EXPECT_EQ(t.viewer.opened(), std::vector<std::string>{photo.string()});

  Dispatcher dispatcher(t.context, command_table());
  testing::ReplyLog replies;
  dispatcher.handle(CommandCall{"notify_main_ready", nlohmann::json::object(), "main"},
                    replies.responder());
  EXPECT_EQ(replies.wait_for(1)[0].text, "null");
  // The same command that shows the window in the first test succeeds here too, but the closed
  // gate keeps the window hidden.
  EXPECT_FALSE(t.shell.window("main")->visible);
}

TEST_F(SetupFixture, ExistingOpenDataFoldersBecomePrivate) {
  const fs::path app_folder = base.path() / "com.tovanel.desktop";
  const fs::path root = app_folder / "Tovanel";
  fs::create_directories(root);
  // chmod sets the mode exactly, whereas the mode given at creation would be narrowed by the
  // process's umask.
  for (const auto& folder : {app_folder, root}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_TRUE(setup_app(t.context, services, std::nullopt, outcome));
  for (const auto& folder : {app_folder, root}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so a stray one of those
    // would fail the comparison as well.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    EXPECT_NE(errors.str().find("made the folder private (0700): " + folder.string() + "\n"),
              std::string::npos)
        << errors.str();
  }
}

TEST_F(SetupFixture, DatabaseFailureStopsBeforeTrayAndListener) {
  // An existing database whose passphrase entry is gone cannot be opened.
  const fs::path db = base.path() / "com.tovanel.desktop" / "Tovanel" / "db";
  fs::create_directories(db);
  testing::write_file(db / "tovanel_desktop.db", std::string(4096, 'x'));
  auto failed = setup_app(t.context, services, std::nullopt, outcome);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  // The database step comes before the tray, the listener and autostart, so none of them has left
  // a trace after its failure.
  EXPECT_FALSE(t.tray.has_tray("myrtel-main-tray"));
  EXPECT_FALSE(outcome.listener);
  EXPECT_EQ(autostart.enabled, 0);
}

TEST_F(SetupFixture, TrayFailureFailsTheSetUp) {
  t.tray.fail_create = "no tray";
  auto failed = setup_app(t.context, services, std::nullopt, outcome);
  ASSERT_FALSE(failed);
  // The tray's own message comes back unchanged, and the listener is not started after it.
  EXPECT_EQ(failed.error(), "no tray");
  EXPECT_FALSE(outcome.listener);
}

TEST_F(SetupFixture, TrayStartsInTheStoredUsersLanguageAndFollowsTheCommand) {
  auto dirs = app_data_dirs(t.env, t.package);
  ASSERT_TRUE(dirs);
  ASSERT_TRUE(init_database(t.database, *dirs));
  // The session names the user, and the settings below are saved under the same "u1"; start-up
  // needs both to find the language before anyone has signed in again.
  ASSERT_TRUE(store_backend_session(t.credentials, "u1", "access", "refresh"));
  auto settings = default_desktop_settings();
  settings.language = "ja";
  ASSERT_TRUE(save_desktop_settings(t.database, *dirs, "u1", settings));
  ASSERT_TRUE(setup_app(t.context, services, std::nullopt, outcome));
  EXPECT_EQ(t.tray.icon("myrtel-main-tray")->menu[0].label, "今すぐ同期");

  Dispatcher dispatcher(t.context, command_table());
  testing::ReplyLog replies;
  dispatcher.handle(CommandCall{"set_tray_language", {{"language", "zh"}}, "main"},
                    replies.responder());
  EXPECT_EQ(replies.wait_for(1)[0].text, "null");
  // The command relabels the icon that start-up created: its first entry was Japanese, and now its
  // fourth is Chinese.
  EXPECT_EQ(t.tray.icon("myrtel-main-tray")->menu[3].label, "退出");
}

// A window step that nobody waits on and that fails leaves its cause in the
// program's log; the program goes on as before.
TEST(WindowSteps, AFailedStepLeavesItsCauseInTheAppLog) {
  using Act = std::function<void(testing::TestApp&, SetupServices&, SetupOutcome&)>;
  // One failing shell operation, the code that triggers it and the log text it must leave.
  // hide_window appears twice because start-up with a file and a close request both reach it.
  struct Case {
    const char* operation;
    Act act;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"set_window_size",
       [](auto& t, auto& services, auto& outcome) {
         // ASSERT_TRUE leaves just this lambda when it fails; the loop still goes on to check the
         // log.
         ASSERT_TRUE(setup_app(t.context, services, std::nullopt, outcome));
       },
       "main window not sized: refused"},
      {"hide_window",
       [](auto& t, auto& services, auto& outcome) {
         ASSERT_TRUE(setup_app(t.context, services, fs::path("/nowhere/sea.jpg"), outcome));
       },
       "main window not hidden: refused"},
      {"show_window", [](auto& t, auto&, auto&) { notify_main_ready(t.context); },
       "main window not shown: refused"},
      {"focus_window",
       [](auto& t, auto&, auto&) {
         ASSERT_TRUE(build_tray(t.tray, t.shell, {}, app_log(t.context)));
         t.tray.icon("myrtel-main-tray")->on_icon({MouseButton::Left, ButtonState::Up});
       },
       "main window not shown: focus: refused"},
      {"hide_window",
       [](auto& t, auto&, auto&) {
         EXPECT_TRUE(handle_close_request(t.shell, "main", app_log(t.context)));
       },
       "main window not hidden: refused"},
  };
  // Every case gets its own folder and app, so a forced failure or a log line from one cannot
  // satisfy the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::TempDir base;
    testing::TestApp t;
    t.env.set("APPDATA", base.path().string());
    t.shell.add_window(WindowConfig{"main", "index.html", "Tovanel", 1120, 760, {}, {}, false});
    t.shell.set_monitor(MonitorInfo{"screen", 0, 0, 1366, 768, 1.0});
    CountingAutostart autostart;
    std::ostringstream errors;
    SetupServices services{autostart,   errors, {}, base.path() / "run" / "instance.sock",
                           [](auto) {}, {}};
    SetupOutcome outcome;
    t.shell.fail(c.operation, "refused");
    c.act(t, services, outcome);
    // The log is read after the threads have ended, so lines they write are included.
    for (auto& thread : outcome.threads) thread.join();
    const fs::path log = base.path() / "com.tovanel.desktop" / "Tovanel" / "logs" / "app.log";
    const std::string written = fs::exists(log) ? testing::read_file(log) : "";
    // The bracket before and the newline after pin the whole message: "main window not shown:
    // refused" does not match a line ending in "not shown: focus: refused".
    EXPECT_NE(written.find("] " + c.line + "\n"), std::string::npos) << written;
  }
}

TEST(TrayCommand, MissingTrayIsAPlainText) {
  testing::TestApp t;
  Dispatcher dispatcher(t.context, command_table());
  testing::ReplyLog replies;
  // No tray has been built in this app, so the command is rejected, and the reason arrives as bare
  // text without JSON quotes.
  dispatcher.handle(CommandCall{"set_tray_language", {{"language", "ko"}}, "main"},
                    replies.responder());
  const auto reply = replies.wait_for(1)[0];
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text, "tray icon not found");
}

TEST(TrayClicks, LeftReleaseShowsMainThePointerThePressAndTheMenuGetItReadyAndQuitExitsZero) {
  testing::TestApp t;
  t.shell.add_window(WindowConfig{"main", "index.html", "Tovanel", 1120, 760, {}, {}, false});
  ASSERT_TRUE(build_tray(t.tray, t.shell, [] { return std::string(); }, {}));
  const auto icon = *t.tray.icon("myrtel-main-tray");
  EXPECT_EQ(icon.tooltip, "Tovanel");
  // At four bytes per pixel, 4096 bytes make 1024 pixels.
  EXPECT_EQ(icon.rgba.size(), 4096u);
  const auto prepared = [&] { return std::ranges::count(t.shell.log(), "prepare_window main"); };
  icon.on_pointer_enter();
  EXPECT_FALSE(t.shell.window("main")->visible);
  EXPECT_EQ(prepared(), 1);
  icon.on_icon({MouseButton::Left, ButtonState::Down});
  EXPECT_FALSE(t.shell.window("main")->visible);
  EXPECT_EQ(prepared(), 2);
  icon.on_icon({MouseButton::Left, ButtonState::Up});
  EXPECT_TRUE(t.shell.window("main")->visible);
  icon.on_menu_open();
  // The count was 2 after the press, so the release and the menu opening add one between them:
  // showing the window does not prepare it again.
  EXPECT_EQ(prepared(), 3);
  icon.on_menu("quit");
  EXPECT_EQ(t.shell.exit_code(), 0);
}

TEST(CloseHandler, OnlyTheMainWindowIsKeptAndHidden) {
  testing::TestApp t;
  t.shell.add_window(WindowConfig{"main", "index.html", "Tovanel", 1120, 760, {}, {}, true});
  // True means the close was taken over and the window hidden; false lets the close go ahead.
  EXPECT_TRUE(hide_main_window_on_close(t.shell, "main", {}));
  EXPECT_FALSE(t.shell.window("main")->visible);
  EXPECT_FALSE(hide_main_window_on_close(t.shell, "viewer", {}));
  EXPECT_FALSE(hide_main_window_on_close(t.shell, "screensaver-0", {}));
}

TEST(CloseHandler, ScreensaverWindowsRefuseTheCloseOthersClose) {
  testing::TestApp t;
  t.shell.add_window(WindowConfig{"main", "index.html", "Tovanel", 1120, 760, {}, {}, true});
  EXPECT_TRUE(handle_close_request(t.shell, "screensaver-1", {}));
  // The prefix with its hyphen is enough, even with nothing after it, while "screensaver" without
  // the hyphen closes normally.
  EXPECT_TRUE(handle_close_request(t.shell, "screensaver-", {}));
  EXPECT_TRUE(handle_close_request(t.shell, "main", {}));
  EXPECT_FALSE(t.shell.window("main")->visible);
  EXPECT_FALSE(handle_close_request(t.shell, "screensaver", {}));
  EXPECT_FALSE(handle_close_request(t.shell, "viewer", {}));
  // The handler answers through its return value and must not destroy a window itself.
  for (const auto& line : t.shell.log()) EXPECT_EQ(line.find("destroy_window"), std::string::npos);
}

TEST(Watchdog, ReloadsABlankPageThenShowsTheWindow) {
  testing::TestApp t;
  t.shell.add_window(WindowConfig{"main", "index.html", "Tovanel", 1120, 760, {}, {}, false});
  int sleeps = 0;
  // The sleep callback returns at once, so the rounds take no real time, and a default stop_token
  // never asks for a stop, so they all run.
  run_main_window_watchdog(
      t.context,
      [&](auto pause) {
        EXPECT_EQ(pause, 300ms);
        ++sleeps;
      },
      std::stop_token{});
  // 33 pauses of 300 ms come to 9.9 seconds. The script runs once per pause and reloads the page
  // just when its root element is missing.
  EXPECT_EQ(sleeps, 33);
  const auto log = t.shell.log();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "eval_script main if(!document.getElementById('root')){location.reload()}"),
            33);
  EXPECT_TRUE(t.shell.window("main")->visible);
}

}  // namespace
}  // namespace tovanel
