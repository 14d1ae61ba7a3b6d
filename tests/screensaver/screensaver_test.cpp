// The screensaver's native side: when it starts, its windows, its stop, its
// PIN and its pictures.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <thread>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "fakes/app_with_data.hpp"
#include "screensaver/idle_watcher.hpp"
#include "screensaver/pin_guarded_settings.hpp"
#include "screensaver/screensaver_pin.hpp"
#include "screensaver/screensaver_windows.hpp"
#include "storage/db/connection.hpp"
#include "storage/db/database.hpp"
#include "storage/db/user_records.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppWithData;

// Answers each query with the one idle time it was built with, or with none for a time that cannot
// be read. It counts the queries so that a test can prove the idle time was not asked for.
class FakeIdle final : public IdleTime {
 public:
  explicit FakeIdle(std::optional<std::chrono::milliseconds> idle) : idle_(idle) {}
  std::optional<std::chrono::milliseconds> idle() override {
    ++queries;
    return idle_;
  }
  int queries = 0;

 private:
  std::optional<std::chrono::milliseconds> idle_;
};

class ScreensaverTest : public ::testing::Test {
 protected:
  // The showing flag is reached without the fixture, so it outlives a test. It is cleared here and
  // in the destructor, or a test that opened windows would make the next one seem to have them up.
  // RIGHT is listed before LEFT so that numbering by list order would show: the tests expect
  // window 1 on LEFT, at x = 0.
  ScreensaverTest() {
    screensaver_showing().store(false);
    fixture_.app.desktop.set_monitors(
        {{"xrandr:RIGHT", 1920, 0, 1280, 1024}, {"xrandr:LEFT", 0, 0, 1920, 1080}});
    fixture_.load_account("user-1");
    settings([](DesktopSettings& s) {
      s.screensaver_enabled = true;
      s.screensaver_idle_minutes = 5;
    });
  }
  ~ScreensaverTest() override { screensaver_showing().store(false); }

  // Edits the state's settings directly, so a test can switch the PIN on or off without the
  // current PIN that save_settings_asking_pin may ask for.
  void settings(const std::function<void(DesktopSettings&)>& edit) {
    fixture_.edit_state([&](BootstrapPayload& p) { edit(p.settings); });
  }
  DbConnection connect() { return connect_to(fixture_); }
  // The assertion returns from this helper only. The calling test is marked as failed but runs on
  // after a failed statement.
  void exec(const std::string& sql) { ASSERT_TRUE(connect().exec(sql)) << sql; }
  std::string add_rendered(std::string_view monitor, std::string_view photo,
                           std::uint32_t cycle_order, bool on_disk = true) {
    return add_rendered_to(fixture_, monitor, photo, cycle_order, on_disk);
  }
  static DbConnection connect_to(AppWithData& app) {
    // Each call opens the database anew. value() throws when that fails, which gtest reports as a
    // failure of the test.
    return app.app.database.open(app.dirs().db).value();
  }
  // A rendered row of the user and device of `app`; the file exists unless
  // `on_disk` is false.
  std::string add_rendered_to(AppWithData& app, std::string_view monitor, std::string_view photo,
                              std::uint32_t cycle_order, bool on_disk = true) {
    // Files of every app lie in the one files_ folder, named after monitor and photo, as in
    // xrandr:LEFT-kept.jpg, so the same pair in two apps is the same file. The text "jpeg" is no
    // picture: these tests depend on the file's presence alone.
    const fs::path path = files_.path() / fmt::format("{}-{}.jpg", monitor, photo);
    if (on_disk) testing::write_file(path, "jpeg");
    const std::string device =
        get_or_create_local_device_id(app.app.database, app.dirs().db).value();
    // The insert names no columns, so the values must stay in the table's own column order. Only
    // the path is escaped; monitor and photo names must hold no single quote.
    const std::string sql = fmt::format(
        "INSERT INTO wallpaper_rendered_images VALUES ('user-1', '{}', '{}', '{}', 0, 1920, 1080, "
        "'k', 'pool', 'mons', '{}', {}, {}, 'shuffle', 0.5, 1, 0.25, 0.125, 0, 0, 'then')",
        device, monitor, monitor, photo, cycle_order, sql_string_literal(path.string()));
    EXPECT_TRUE(connect_to(app).exec(sql)) << sql;
    return path.string();
  }
  // Returns every row under the PIN's key, so that a test can tell a replaced PIN from a second
  // one stored beside it.
  std::vector<std::string> stored_pins() {
    auto connection = connect();
    auto rows =
        connection.prepare("SELECT value FROM kv_store WHERE key = 'screensaver_pin_hash'").value();
    std::vector<std::string> values;
    while (rows.step().value()) values.push_back(rows.column_text(0).value());
    return values;
  }
  // Searches the shell's record of calls, not app.log, which the tests read from disk.
  bool logged(std::string_view prefix) {
    const auto log = fixture_.app.shell.log();
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
  }

  AppWithData fixture_;
  testing::TempDir files_;
};

// A pass weighs the switch, the showing flag, the idle time, the monitors and the rendered files.
// A row that must not start breaks just one of these, so a check that went missing shows in its
// own row. When switched off or already showing, the pass must end before it asks for the idle
// time or touches the shell.
TEST_F(ScreensaverTest, AWatcherPassStartsOnlyWhenEveryConditionHolds) {
  struct Case {
    const char* name;
    bool enabled;
    std::uint32_t minutes;
    std::optional<std::chrono::milliseconds> idle;
    bool rendered_on_disk;
    bool flag_set;
    bool no_monitors;
    bool starts;
    bool asks_idle;
    // The sleep before the next pass: until the threshold could be reached,
    // from 5 s to a minute, and 5 s once it has been.
    std::chrono::milliseconds next_pass;
  };
  // The sleep is the threshold less the idle time, held between 5 s and 60 s: 300 - 250.5 = 49.5 s
  // stands, 300 - 299.999 = 0.001 s becomes 5 s, and 300 - 0.12 = 299.88 s becomes 60 s. Zero
  // minutes counts as one. The longest setting comes to about 258 billion seconds, which does not
  // fit in 32 bits.
  const Case cases[] = {
      {"0 minutes, 59.999 s", true, 0, 59'999ms, true, false, false, false, true, 5s},
      {"0 minutes means 60 s", true, 0, 60s, true, false, false, true, true, 5s},
      {"299 s against 5 minutes", true, 5, 299'999ms, true, false, false, false, true, 5s},
      {"250.5 s against 5 minutes", true, 5, 250'500ms, true, false, false, false, true, 49'500ms},
      {"just active against 5 minutes", true, 5, 120ms, true, false, false, false, true, 60s},
      {"300 s against 5 minutes", true, 5, 300s, true, false, false, true, true, 5s},
      {"the longest idle setting", true, 0xFFFFFFFF, 300s, true, false, false, false, true, 60s},
      {"switched off", false, 5, 3600s, true, false, false, false, false, 60s},
      {"no rendered file on disk", true, 5, 3600s, false, false, false, false, true, 5s},
      {"the flag is set", true, 5, 3600s, true, true, false, false, false, 5s},
      {"no idle time to read", true, 5, std::nullopt, true, false, false, false, true, 5s},
      {"an empty inventory", true, 5, 3600s, true, false, true, false, true, 5s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case in a program and data folder of its own.
    AppWithData fresh;
    fresh.load_account("user-1");
    // This row has no file in any case, which shows that a database row alone is not enough. The
    // one below decides: a single existing picture on one monitor is enough to start.
    add_rendered_to(fresh, "xrandr:RIGHT", "deleted", 0, false);
    add_rendered_to(fresh, "xrandr:LEFT", "kept", 1, c.rendered_on_disk);
    fresh.edit_state([&](BootstrapPayload& p) {
      p.settings.screensaver_enabled = c.enabled;
      p.settings.screensaver_idle_minutes = c.minutes;
    });
    if (c.no_monitors) {
      fresh.app.shell.set_monitors({}, std::nullopt);
    } else {
      fresh.app.desktop.set_monitors(
          {{"xrandr:RIGHT", 1920, 0, 1280, 1024}, {"xrandr:LEFT", 0, 0, 1920, 1080}});
    }
    screensaver_showing().store(c.flag_set);
    FakeIdle idle(c.idle);

    const auto pass = screensaver_watch_pass(fresh.context(), idle);
    EXPECT_EQ(pass.started, c.starts);
    EXPECT_EQ(pass.next_pass, c.next_pass);
    // A flag that was set stays set: the pass neither starts nor clears a screensaver that is
    // already up.
    EXPECT_EQ(screensaver_showing().load(), c.starts || c.flag_set);
    EXPECT_EQ(idle.queries, c.asks_idle ? 1 : 0);
    EXPECT_EQ(fresh.app.shell.has_window("screensaver-1"), c.starts);
    if (c.flag_set || !c.enabled) {
      EXPECT_TRUE(fresh.app.shell.log().empty());
    }
    // The folder is shared by the cases, although each has its own data folder. A picture left
    // behind would give the "no rendered file on disk" case the very file it must lack, and that
    // case would start.
    fs::remove(files_.path() / "xrandr:LEFT-kept.jpg");
    screensaver_showing().store(false);
  }
}

TEST_F(ScreensaverTest, AWatcherStopsAtOnceWhenAsked) {
  // Asked to stop in a sleep of a day: only the request can end it. The wait
  // for it only ends a test that would hang.
  auto stopped = std::async(std::launch::async, [&] {
    // The watcher is destroyed as soon as the task's scope ends, and that is the request to stop.
    // The future becomes ready only once the destruction has finished, so a watcher that slept on
    // would let the wait time out. An idle time of 0 keeps its pass from opening windows.
    auto watcher =
        spawn_screensaver_idle_watcher(fixture_.context(), std::make_unique<FakeIdle>(0ms),
                                       IdleWatchTimes{.pass_interval = std::chrono::hours(24)});
  });
  EXPECT_EQ(stopped.wait_for(120s), std::future_status::ready) << "the watcher slept on";
}

TEST_F(ScreensaverTest, OneCoveringWindowPerMonitor) {
  settings([](DesktopSettings& s) { s.language = "ja"; });
  ASSERT_TRUE(open_screensaver_windows(fixture_.context(), snapshot_settings(fixture_.app.state)));
  auto& shell = fixture_.app.shell;
  // Windows are numbered from the left, not in the order the monitors were listed. The name after
  // "on" is the device path without its prefix.
  for (const auto& [label, index, rect] : {std::tuple{"screensaver-1", 1, "0,0 1920x1080 on LEFT"},
                                           {"screensaver-2", 2, "1920,0 1280x1024 on RIGHT"}}) {
    SCOPED_TRACE(label);
    const auto window = shell.window(label);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->config.url, fmt::format("index.html?screensaver={}&lang=ja", index));
    EXPECT_EQ(window->config.title, "Myrtel Screensaver");
    EXPECT_FALSE(window->config.decorations);
    EXPECT_TRUE(window->config.always_on_top);
    EXPECT_TRUE(window->config.skip_taskbar);
    // The window fills its monitor because cover_monitor gives it the exact rectangle, not through
    // the fullscreen state.
    EXPECT_FALSE(window->config.fullscreen);
    EXPECT_TRUE(window->config.resizable);
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(logged(fmt::format("cover_monitor {} {}", label, rect)));
  }
  // Built invisible, shown only once placed; the last monitor is focused last.
  const auto log = shell.log();
  std::vector<std::string> order;
  for (const auto& line : log) {
    if (line.find("screensaver-2") != std::string::npos) order.push_back(line);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"create_window screensaver-2",
                                      "cover_monitor screensaver-2 1920,0 1280x1024 on RIGHT",
                                      "show_window screensaver-2", "focus_window screensaver-2"}));
  // config keeps what the window was built with, so this is false although the window is visible
  // by now.
  EXPECT_FALSE(shell.window("screensaver-1")->config.visible);
}

// The name is what follows an xrandr: or wayland: prefix, hyphens included. Other forms give an
// empty name: a Windows device path, a path without a colon, a colon with nothing before it, or an
// unknown prefix such as the C in C:DP-1.
TEST(ScreensaverOutputName, IsTheNameInTheDesktopsDevicePath) {
  for (const auto& [path, name] : {std::pair{"xrandr:DUMMY1", "DUMMY1"},
                                   {"wayland:HEADLESS-2", "HEADLESS-2"},
                                   {"xrandr:desk-left", "desk-left"},
                                   {R"(\\.\DISPLAY1)", ""},
                                   {"single-display", ""},
                                   {":DP-1", ""},
                                   {"C:DP-1", ""}}) {
    EXPECT_EQ(monitor_output_name(path), name) << path;
  }
}

// pin=1 enters the address only when the setting is on and a PIN is stored. The windows are
// stopped between openings because an open window is reused with the address it was built with,
// which would hide the change.
TEST_F(ScreensaverTest, ThePinModeNeedsAStoredPin) {
  settings([](DesktopSettings& s) {
    s.language = "ja";
    s.screensaver_pin_enabled = true;
  });
  auto& app = fixture_.context();
  ASSERT_TRUE(open_screensaver_windows(app, snapshot_settings(fixture_.app.state)));
  EXPECT_EQ(fixture_.app.shell.window("screensaver-2")->config.url,
            "index.html?screensaver=2&lang=ja");
  screensaver_stop(app);

  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  ASSERT_TRUE(open_screensaver_windows(app, snapshot_settings(fixture_.app.state)));
  EXPECT_EQ(fixture_.app.shell.window("screensaver-2")->config.url,
            "index.html?screensaver=2&pin=1&lang=ja");
  screensaver_stop(app);

  // A language that holds & and = could add a parameter of its own to the address. It is left out
  // whole, while the PIN parameter stays.
  settings([](DesktopSettings& s) { s.language = "ko&x=1"; });
  ASSERT_TRUE(open_screensaver_windows(app, snapshot_settings(fixture_.app.state)));
  EXPECT_EQ(fixture_.app.shell.window("screensaver-1")->config.url,
            "index.html?screensaver=1&pin=1");
}

// A lock fails closed: with the PIN on, every opening asks for it unless the
// PIN is known to be absent, whatever else touches the database meanwhile.
TEST_F(ScreensaverTest, WithThePinOnEveryOpeningAsksForItWhateverTheDatabaseDoes) {
  auto& app = fixture_.context();
  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  // Opens the windows, reads the mode from the first one's address and closes them again, so that
  // the next opening builds new windows and does not reuse these. A failed opening counts as not
  // asking.
  const auto in_pin_mode = [&](const DesktopSettings& copy) {
    const auto opened = open_screensaver_windows(app, copy);
    const bool asked = opened && fixture_.app.shell.window("screensaver-1")->config.url ==
                                     "index.html?screensaver=1&pin=1";
    screensaver_stop(app);
    return asked;
  };
  settings([](DesktopSettings& s) { s.screensaver_pin_enabled = true; });

  // Another program committing in a loop on its own connection, from before
  // the first opening to after the last.
  {
    // Declared before the writer, so that it outlives the thread. It is 0 until the first commit,
    // then the number of the latest one, or -1 after a failure.
    std::atomic<int> commits = 0;
    // The destructor at the end of this block requests the stop and joins the thread, so no commit
    // overlaps the checks that follow.
    std::jthread writer([&](std::stop_token stop) {
      for (int n = 1; !stop.stop_requested(); ++n) {
        auto other = connect();
        // An immediate transaction takes SQLite's write lock at its start and not at the first
        // write, so the openings meet a database that another connection holds for writing.
        auto transaction = DbTransaction::begin_immediate(other);
        const bool written =
            transaction &&
            other.exec(fmt::format("INSERT INTO kv_store VALUES ('other', '{}', 'now') ON "
                                   "CONFLICT(key) DO UPDATE SET value = excluded.value",
                                   n)) &&
            transaction->commit();
        EXPECT_TRUE(written) << "commit " << n;
        // -1 also ends the wait for a first commit, so a writer that fails at once makes the
        // assertion below fail and does not hang the test.
        commits.store(written ? n : -1);
        commits.notify_all();
        if (!written) return;
      }
    });
    // Returns once the value is no longer 0, so the first opening cannot come before the writer is
    // at work.
    commits.wait(0);
    ASSERT_GT(commits.load(), 0);
    for (int opening = 0; opening < 50; ++opening) {
      EXPECT_TRUE(in_pin_mode(snapshot_settings(fixture_.app.state))) << "opening " << opening;
    }
  }

  // The copy the pass took before its database reads says off; the settings
  // say on by the time the windows open.
  DesktopSettings taken_before = snapshot_settings(fixture_.app.state);
  taken_before.screensaver_pin_enabled = false;
  EXPECT_TRUE(in_pin_mode(taken_before));

  // A PIN record that cannot be read: damaged, or in a database that will not
  // open.
  exec("UPDATE kv_store SET value = x'00ff' WHERE key = 'screensaver_pin_hash'");
  EXPECT_TRUE(in_pin_mode(snapshot_settings(fixture_.app.state)));
  fixture_.fail_database();
  EXPECT_TRUE(in_pin_mode(snapshot_settings(fixture_.app.state)));
  // The failure sits in the credential store that the database was given. It is lifted so that the
  // DELETE below can run.
  fixture_.app.credentials.clear_failures();

  // Only a PIN known to be absent opens without it: that page could never be left.
  exec("DELETE FROM kv_store WHERE key = 'screensaver_pin_hash'");
  EXPECT_FALSE(in_pin_mode(snapshot_settings(fixture_.app.state)));

  // Settings that cannot be read count as the PIN on.
  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  // Comes last, since nothing here mends the lock. The snapshot still yields settings and no
  // error, so the opening has to find out for itself that the state cannot be read.
  fixture_.poison_state_lock();
  EXPECT_TRUE(in_pin_mode(snapshot_settings(fixture_.app.state)));
}

TEST_F(ScreensaverTest, AFailedBuildKeepsTheEarlierWindowsForTheNextPass) {
  add_rendered("xrandr:LEFT", "a", 0);
  settings([](DesktopSettings& s) { s.language = "en"; });
  auto& shell = fixture_.app.shell;
  shell.fail_window_build("screensaver-2", "no webview");
  // An hour idle against five minutes, with a picture on disk: the other conditions hold, so the
  // failed window alone stops the passes.
  FakeIdle idle(3600s);
  // The watcher's passes tell a lasting failure once.
  std::string told;
  // Both tried again 5 s later.
  for (int pass = 0; pass < 2; ++pass) {
    // told carries the last failure told from one pass to the next. The second pass meets the same
    // failure and writes nothing, which leaves a single line in app.log after two passes.
    const auto tried = screensaver_watch_pass(fixture_.context(), idle, &told);
    EXPECT_FALSE(tried.started);
    EXPECT_EQ(tried.next_pass, kScreensaverPassInterval);
  }
  EXPECT_EQ(testing::read_file(fixture_.dirs().logs / "app.log"),
            "[2023-11-14T22:13:20+00:00] screensaver windows not opened: no webview\n");
  EXPECT_EQ(open_screensaver_windows(fixture_.context(), snapshot_settings(fixture_.app.state)),
            std::unexpected(CommandError::plain("no webview")));
  EXPECT_TRUE(shell.has_window("screensaver-1"));
  EXPECT_FALSE(shell.has_window("screensaver-2"));
  // The flag must stay clear although one window is up. If it were set, the next pass would take
  // the screensaver for running and not build the missing window.
  EXPECT_FALSE(screensaver_showing().load());

  shell.fail_window_build("screensaver-2", "");
  settings([](DesktopSettings& s) { s.language = "ko"; });
  EXPECT_TRUE(screensaver_watch_pass(fixture_.context(), idle).started);
  EXPECT_TRUE(screensaver_showing().load());
  // Reused unchanged: still the language it was built with.
  EXPECT_EQ(shell.window("screensaver-1")->config.url, "index.html?screensaver=1&lang=en");
  EXPECT_EQ(shell.window("screensaver-2")->config.url, "index.html?screensaver=2&lang=ko");
  const auto log = shell.log();
  // Four openings, namely two failed passes, the direct call and the last pass, but one build: the
  // first window was kept throughout.
  EXPECT_EQ(std::count(log.begin(), log.end(), "create_window screensaver-1"), 1);
}

// While it is up, the windows follow the monitors: one for each that came,
// each over its monitor again, the one of a monitor gone closed; the windows
// already up keep their pages and the keyboard, a new one asks for the PIN
// too, and a layout of no monitors leaves every window up.
TEST_F(ScreensaverTest, TheWindowsFollowTheMonitorsWhileUp) {
  // monitors is the layout changed to, labels the windows expected after it, and logged the window
  // calls that the change alone may cause.
  struct Case {
    const char* name;
    std::vector<NativeMonitor> monitors;
    std::vector<std::string> labels;
    std::vector<std::string> logged;
  };
  // A window belongs to a place counted from the left, not to a monitor. When LEFT goes, RIGHT
  // becomes the first, so screensaver-1 moves to RIGHT's rectangle and screensaver-2 is closed.
  // For a third monitor no focus_window follows show_window, which is how the keyboard stays where
  // it was.
  const Case cases[] = {
      {"a third monitor",
       {{"xrandr:LEFT", 0, 0, 1920, 1080},
        {"xrandr:RIGHT", 1920, 0, 1280, 1024},
        {"xrandr:NEW", 3200, 0, 800, 600}},
       {"screensaver-1", "screensaver-2", "screensaver-3"},
       {"cover_monitor screensaver-1 0,0 1920x1080 on LEFT",
        "cover_monitor screensaver-2 1920,0 1280x1024 on RIGHT", "create_window screensaver-3",
        "cover_monitor screensaver-3 3200,0 800x600 on NEW", "show_window screensaver-3"}},
      {"one moved and resized",
       {{"xrandr:LEFT", 0, 0, 1920, 1080}, {"xrandr:RIGHT", 0, 1080, 1920, 1080}},
       {"screensaver-1", "screensaver-2"},
       {"cover_monitor screensaver-1 0,0 1920x1080 on LEFT",
        "cover_monitor screensaver-2 0,1080 1920x1080 on RIGHT"}},
      {"one gone",
       {{"xrandr:RIGHT", 1920, 0, 1280, 1024}},
       {"screensaver-1"},
       {"cover_monitor screensaver-1 1920,0 1280x1024 on RIGHT", "destroy_window screensaver-2"}},
      {"none", {}, {"screensaver-1", "screensaver-2"}, {}},
  };
  settings([](DesktopSettings& s) { s.screensaver_pin_enabled = true; });
  auto& app = fixture_.context();
  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  auto& shell = fixture_.app.shell;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same two monitors, whatever layout the case before it left.
    fixture_.app.desktop.set_monitors(
        {{"xrandr:RIGHT", 1920, 0, 1280, 1024}, {"xrandr:LEFT", 0, 0, 1920, 1080}});
    ASSERT_TRUE(open_screensaver_windows(app, snapshot_settings(fixture_.app.state)));
    fixture_.app.desktop.set_monitors(c.monitors);
    if (c.monitors.empty()) shell.set_monitors({}, std::nullopt);
    // Marks where the opening's calls end, so that only those made by follow_screensaver_monitors
    // are compared.
    const std::size_t before = shell.log().size();
    follow_screensaver_monitors(app);
    // What it did to the windows, the monitors' queries aside.
    const auto log = shell.log();
    std::vector<std::string> done;
    std::copy_if(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(),
                 std::back_inserter(done),
                 [](const std::string& line) { return line.find(" screensaver-") != line.npos; });
    EXPECT_EQ(done, c.logged);
    EXPECT_EQ(shell.window_labels(), c.labels);
    for (const std::string& label : c.labels) {
      // The number in the address is that of the label, screensaver-3 giving screensaver=3, and it
      // stays with a window that moves to another monitor.
      EXPECT_EQ(shell.window(label)->config.url,
                "index.html?screensaver=" + label.substr(label.find('-') + 1) + "&pin=1");
    }
    // Closes the windows, so that the next case builds its own and its expected calls do not
    // depend on those left here.
    screensaver_stop(app);
  }
}

TEST_F(ScreensaverTest, AnEmptyInventoryIsNoMonitors) {
  fixture_.app.desktop.set_monitors({});
  // Both lists are emptied, since the shell is asked when the desktop names no monitor. Having
  // none is an error with a code of its own, not a success without windows.
  fixture_.app.shell.set_monitors({}, std::nullopt);
  EXPECT_EQ(open_screensaver_windows(fixture_.context(), snapshot_settings(fixture_.app.state)),
            std::unexpected(CommandError("SCREENSAVER_NO_MONITORS")));
}

TEST_F(ScreensaverTest, StopDestroysOnlyScreensaverWindowsAndAlwaysEmits) {
  auto& shell = fixture_.app.shell;
  // The prefix with its hyphen decides: "screensaver-" is closed even without a number,
  // "screensaver" is not. The windows are added straight to the shell, so the stop has to go by
  // the labels it finds there and not by a list of what was opened.
  for (const char* label : {"screensaver-7", "screensaver-", "screensaver", "main", "viewer"}) {
    WindowConfig config;
    config.label = label;
    shell.add_window(config);
  }
  screensaver_showing().store(true);
  screensaver_stop(fixture_.context());
  EXPECT_FALSE(shell.has_window("screensaver-7"));
  EXPECT_FALSE(shell.has_window("screensaver-"));
  EXPECT_TRUE(shell.has_window("screensaver"));
  EXPECT_TRUE(shell.has_window("main"));
  EXPECT_TRUE(shell.has_window("viewer"));
  EXPECT_FALSE(screensaver_showing().load());
  ASSERT_EQ(shell.events_named("screensaver-stopped").size(), 1u);
  EXPECT_EQ(shell.events_named("screensaver-stopped")[0].payload, "null");

  // With no window open it still clears and tells.
  screensaver_showing().store(true);
  screensaver_stop(fixture_.context());
  EXPECT_FALSE(screensaver_showing().load());
  EXPECT_EQ(shell.events_named("screensaver-stopped").size(), 2u);
}

// What the screensaver lets go of, a window step or the PIN's bookkeeping,
// still leaves its cause in the program's log; the step itself succeeds.
TEST_F(ScreensaverTest, WhatIsLetGoLeavesItsCauseInTheAppLog) {
  auto& app = fixture_.context();
  auto& shell = fixture_.app.shell;
  // SHA-256 of "1234": the old form, upgraded on a right PIN.
  const std::string old = "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4";
  // Each case makes one step fail, does something that must succeed all the same, and names the
  // text expected in app.log.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<bool()> act;
    std::string line;
  };
  // The cases share one fixture and depend on this order. "close" needs the windows opened before
  // it, and "upgrade" needs the PIN row that "tries" stored and removes the trigger that "tries"
  // left.
  const std::vector<Case> cases = {
      {"cover", [&] { shell.fail("cover_monitor", "no output"); },
       [&] {
         return open_screensaver_windows(app, snapshot_settings(fixture_.app.state)).has_value();
       },
       "screensaver window screensaver-1 not over its monitor: no output"},
      {"focus", [&] { shell.fail("focus_window", "not allowed"); },
       [&] {
         return open_screensaver_windows(app, snapshot_settings(fixture_.app.state)).has_value();
       },
       "screensaver window screensaver-2 not raised: focus: not allowed"},
      {"close", [&] { shell.fail("destroy_window", "busy"); },
       [&] {
         screensaver_stop(app);
         return true;
       },
       "screensaver window screensaver-1 not closed: busy"},
      {"tries",
       [&] {
         ASSERT_TRUE(set_screensaver_pin(app, "1234"));
         // The trigger refuses to delete the row of tries, so clearing the count fails while the
         // PIN itself is still judged right.
         exec(
             "CREATE TRIGGER keep_tries BEFORE DELETE ON kv_store "
             "WHEN OLD.key = 'screensaver_pin_tries' BEGIN SELECT RAISE(ABORT, 'tries kept'); END");
       },
       [&] { return verify_screensaver_pin(app, "1234") == true; },
       "screensaver PIN tries not reset: "},
      {"upgrade",
       [&] {
         exec("DROP TRIGGER keep_tries");
         exec("UPDATE kv_store SET value = '" + old + "' WHERE key = 'screensaver_pin_hash'");
         // Made only after the old form is in place, because it would refuse that update too. From
         // here on it blocks the upgrade, so the old value is still the one stored at the end.
         exec(
             "CREATE TRIGGER keep_pin BEFORE UPDATE ON kv_store "
             "WHEN OLD.key = 'screensaver_pin_hash' BEGIN SELECT RAISE(ABORT, 'pin kept'); END");
       },
       [&] { return verify_screensaver_pin(app, "1234") == true; },
       "screensaver PIN not stored in its new form: "},
  };
  const fs::path log = fixture_.dirs().logs / "app.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_TRUE(c.act());
    // The log grows over the cases and may not exist before its first entry, so the line is
    // searched for and a missing file reads as empty text.
    const std::string written = fs::exists(log) ? testing::read_file(log) : "";
    EXPECT_NE(written.find(c.line), std::string::npos) << written;
  }
  EXPECT_EQ(stored_pins(), (std::vector<std::string>{old})) << "the old form still opens";
}

TEST_F(ScreensaverTest, APinIsStoredSaltedOnceAndOnlyFourDigits) {
  auto& app = fixture_.context();
  // With no PIN stored the answer is a plain false, not an error.
  EXPECT_EQ(verify_screensaver_pin(app, "1234"), false);
  // The last one is four full-width digits: four characters, but 12 bytes in UTF-8 and none of
  // them an ASCII digit. Neither a count of characters nor a wide test for digits may let it in.
  for (const char* bad : {"12a4", "", "123", "12345", "１２３４"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(set_screensaver_pin(app, bad));
  }
  EXPECT_TRUE(stored_pins().empty());

  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  const auto first = stored_pins();
  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  const auto second = stored_pins();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // The comparison after this cuts each record at its last $. What follows that sign is left out,
  // so the difference has to lie in the part before it, where the salt is.
  EXPECT_TRUE(second[0].starts_with("pbkdf2-sha256$")) << second[0];
  // Same PIN, different salts.
  EXPECT_NE(first[0].substr(0, first[0].rfind('$')), second[0].substr(0, second[0].rfind('$')));
  EXPECT_EQ(verify_screensaver_pin(app, "1234"), true);
  EXPECT_EQ(verify_screensaver_pin(app, "4321"), false);
  EXPECT_EQ(verify_screensaver_pin(app, "12a4"), false);
}

TEST_F(ScreensaverTest, AnOldFormPinVerifiesAndIsUpgraded) {
  // SHA-256 of "1234" in lower-case hex.
  const std::string old = "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4";
  exec("INSERT INTO kv_store (key, value, updated_at) VALUES ('screensaver_pin_hash', '" + old +
       "', datetime('now'))");
  auto& app = fixture_.context();
  EXPECT_EQ(verify_screensaver_pin(app, "4321"), false);
  // A wrong PIN must leave the old record as it is; storing a new form made from it would shut out
  // the right PIN.
  EXPECT_EQ(stored_pins(), (std::vector<std::string>{old}));
  EXPECT_EQ(verify_screensaver_pin(app, "1234"), true);
  const auto upgraded = stored_pins();
  ASSERT_EQ(upgraded.size(), 1u);
  EXPECT_TRUE(upgraded[0].starts_with("pbkdf2-sha256$")) << upgraded[0];
  EXPECT_EQ(verify_screensaver_pin(app, "1234"), true);

  std::string upper = old;
  // The old form is compared as lower-case text, so the same digest in upper case does not match.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_FALSE(pin_matches("1234", upper));
}

TEST_F(ScreensaverTest, WrongPinsInARowBackOff) {
  auto& app = fixture_.context();
  auto& clock = fixture_.app.clock;
  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  // Each of the five wrong tries is answered with false, and the fifth also starts a wait of 30 s.
  // During a wait the answer is an error and not false, which is how these tests tell a refusal
  // from a wrong PIN.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
  // Refused unchecked, even the right PIN, naming the seconds left.
  auto refused = verify_screensaver_pin(app, "1234");
  ASSERT_FALSE(refused);
  EXPECT_NE(text(refused.error()).find("30"), std::string::npos) << refused.error();
  // 30 - 20 leaves 10 seconds: the refused try in between did not start the wait anew.
  clock.set(clock.now() + 20s);
  refused = verify_screensaver_pin(app, "1234");
  ASSERT_FALSE(refused);
  EXPECT_NE(text(refused.error()).find("10"), std::string::npos) << refused.error();

  // Each wrong try after a wait doubles it, up to 15 minutes.
  for (const auto wait : {60s, 120s, 240s, 480s, 900s, 900s}) {
    // 901 s outlasts even the longest wait of 900 s, so the wrong try after it is checked and
    // starts the next wait. The right PIN is refused one second before the end, and counts neither
    // as a wrong try nor as a success. After 480 s doubling would give 960 s, so the limit of 900
    // s applies.
    clock.set(clock.now() + 901s);
    EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
    clock.set(clock.now() + wait - 1s);
    EXPECT_FALSE(verify_screensaver_pin(app, "1234")) << wait.count();
    clock.set(clock.now() + 1s);
  }
  // The loop's last step reached the end of the wait exactly, and that is enough for the PIN to be
  // checked.
  EXPECT_EQ(verify_screensaver_pin(app, "1234"), true);
  // A success starts the count over.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
  // Four wrong tries stay below the five that start a wait. Had the earlier count survived the
  // success, the first of them would have started one and the second would have been refused.
  EXPECT_EQ(verify_screensaver_pin(app, "1234"), true);

  // So does a new PIN.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
  EXPECT_FALSE(verify_screensaver_pin(app, "1234"));
  // A wait is running at this point, and storing a new PIN ends it. The PIN setting is off in this
  // test, so no current PIN is asked for.
  ASSERT_TRUE(set_screensaver_pin(app, "5678"));
  EXPECT_EQ(verify_screensaver_pin(app, "5678"), true);
}

TEST_F(ScreensaverTest, WhileThePinIsOnChangingOrSwitchingItOffTakesTheCurrentPin) {
  auto& app = fixture_.context();
  auto& clock = fixture_.app.clock;
  fixture_.store_sign_in("user-1");
  // Off, a PIN is set without one: there is none to ask for yet.
  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  settings([](DesktopSettings& s) { s.screensaver_pin_enabled = true; });
  // A copy of the present settings with this one field changed, so that a refusal can only come
  // from switching the PIN off.
  DesktopSettings off = snapshot_settings(fixture_.app.state);
  off.screensaver_pin_enabled = false;
  const auto change = [&](std::optional<std::string> current) {
    return set_screensaver_pin(app, "5678", current);
  };
  // Drops the value of a successful save, so that both actions return one type and fit the same
  // table.
  const auto switch_off = [&](std::optional<std::string> current) {
    auto saved = save_settings_asking_pin(app, off, current);
    if (!saved) return Result<void, CommandError>(std::unexpected(saved.error()));
    return Result<void, CommandError>();
  };
  struct Case {
    const char* name;
    std::function<Result<void, CommandError>()> act;
  };
  // Each refused without the right current PIN; the four wrong ones count as
  // tries, the missing ones do not.
  const std::vector<Case> refused = {
      {"change, none given", [&] { return change(std::nullopt); }},
      {"change, wrong", [&] { return change("0000"); }},
      {"change, not four digits", [&] { return change("12345"); }},
      {"switch off, none given", [&] { return switch_off(std::nullopt); }},
      {"switch off, wrong", [&] { return switch_off("4321"); }},
      {"switch off, wrong again", [&] { return switch_off("9999"); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const auto result = c.act();
    ASSERT_FALSE(result);
    // A missing, a malformed and a wrong PIN give the same code, and the setting stays on after
    // each.
    EXPECT_EQ(result.error().code(), kScreensaverPinWrong);
    EXPECT_TRUE(fixture_.state().settings.screensaver_pin_enabled);
  }
  const auto stored = fetch_desktop_settings(app.database, fixture_.dirs(), "user-1");
  EXPECT_FALSE(stored && *stored) << "a refused save stores nothing";

  // The fifth wrong try starts the screensaver's wait; the right PIN waits too.
  ASSERT_FALSE(verify_screensaver_pin(app, "0000").value_or(true));
  for (const Case& c : {Case{"change", [&] { return change("1234"); }},
                        Case{"switch off", [&] { return switch_off("1234"); }}}) {
    SCOPED_TRACE(c.name);
    const auto result = c.act();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), kScreensaverPinWait);
    // Exactly 30, because the clock stands still unless the test moves it.
    EXPECT_EQ(result.error().params().at("seconds"), CommandError::ParamValue(std::uint64_t{30}));
  }
  EXPECT_FALSE(verify_screensaver_pin(app, "1234")) << "the screensaver waits as well";

  clock.set(clock.now() + 30s);
  // 1234 being accepted here also shows that none of the refused changes stored 5678.
  ASSERT_TRUE(change("1234"));
  EXPECT_EQ(verify_screensaver_pin(app, "5678"), true);
  ASSERT_TRUE(switch_off("5678"));
  EXPECT_FALSE(fixture_.state().settings.screensaver_pin_enabled);
  // Off again, nothing is asked.
  EXPECT_TRUE(set_screensaver_pin(app, "2468"));
  EXPECT_EQ(verify_screensaver_pin(app, "2468"), true);
}

TEST_F(ScreensaverTest, TheLockOutOutlivesARestart) {
  auto& app = fixture_.context();
  auto& clock = fixture_.app.clock;
  // Replaces the whole state in memory but keeps the database and the clock, as a restart would. A
  // count or a wait that survives this has to come from the database.
  const auto restart = [&] { fixture_.app.state = AppState{}; };
  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  // A restart after every try changes nothing: the fifth wrong one starts the wait.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
    restart();
  }
  auto refused = verify_screensaver_pin(app, "1234");
  ASSERT_FALSE(refused);
  // 초 is Korean for seconds, so the message names the full wait of 30 s.
  EXPECT_NE(text(refused.error()).find("30초"), std::string::npos) << refused.error();
  // The wait still ends by itself, and the next wrong try doubles it.
  clock.set(clock.now() + 30s);
  restart();
  // One wrong try is enough for the next wait, as the stored count goes on; a count begun anew
  // would need five.
  EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
  restart();
  refused = verify_screensaver_pin(app, "1234");
  ASSERT_FALSE(refused);
  EXPECT_NE(text(refused.error()).find("60초"), std::string::npos) << refused.error();
  clock.set(clock.now() + 60s);
  restart();
  EXPECT_EQ(verify_screensaver_pin(app, "1234"), true);
}

TEST_F(ScreensaverTest, AWaitLastsNoLongerThanItWasSetForWhateverTheClockDoes) {
  struct Case {
    const char* name;
    std::chrono::seconds step;  // of the clock, after the wait began
  };
  // By the clock alone, a day back would stretch the wait of 30 s to 86,430 s and a minute back to
  // 90 s.
  const std::vector<Case> cases{{"set back a day", -24h}, {"set back a minute", -1min}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& app = fixture_.context();
    auto& clock = fixture_.app.clock;
    // Storing the PIN again clears the tries, so the second case also needs five wrong ones to
    // start a wait.
    ASSERT_TRUE(set_screensaver_pin(app, "1234"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
    clock.set(clock.now() + c.step);
    auto refused = verify_screensaver_pin(app, "1234");
    ASSERT_FALSE(refused);
    EXPECT_NE(text(refused.error()).find("30초"), std::string::npos) << refused.error();
    // The 30 s run from the clock's new time: still refused after 29 s, over after 30 s.
    clock.set(clock.now() + 29s);
    EXPECT_FALSE(verify_screensaver_pin(app, "1234"));
    clock.set(clock.now() + 1s);
    EXPECT_EQ(verify_screensaver_pin(app, "1234"), true);
  }
}

TEST_F(ScreensaverTest, ADamagedTryCountDoesNotStartTheCountOver) {
  auto& app = fixture_.context();
  ASSERT_TRUE(set_screensaver_pin(app, "1234"));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
  // A count that cannot be read must not pass for zero, or the damage would grant five new tries.
  // The next wrong try starts the longest wait, 900 s, at once.
  exec("UPDATE kv_store SET value = 'garbage' WHERE key = 'screensaver_pin_tries'");
  EXPECT_EQ(verify_screensaver_pin(app, "0000"), false);
  const auto refused = verify_screensaver_pin(app, "1234");
  ASSERT_FALSE(refused);
  EXPECT_NE(text(refused.error()).find("900초"), std::string::npos) << refused.error();
}

TEST_F(ScreensaverTest, ImagesAreTheMonitorsExistingFilesInCycleOrder) {
  auto& app = fixture_.context();
  // Added out of order, so that the order of insertion cannot pass for the cycle order. "deleted"
  // shares place 1 with "one" but has no file, and must be left out.
  const std::string two = add_rendered("xrandr:LEFT", "two", 2);
  const std::string zero = add_rendered("xrandr:LEFT", "zero", 0);
  const std::string one = add_rendered("xrandr:LEFT", "one", 1);
  add_rendered("xrandr:LEFT", "deleted", 1, false);
  const std::string other = add_rendered("xrandr:RIGHT", "other", 0);

  EXPECT_EQ(load_screensaver_images(app, 1), (std::vector<std::string>{zero, one, two}));
  EXPECT_EQ(load_screensaver_images(app, 2), (std::vector<std::string>{other}));
  // Monitors count from 1, starting at the left. Numbers outside the two monitors, 3 and 0, give
  // an empty list and not an error, as the comparison holds only for a result with a value.
  EXPECT_EQ(load_screensaver_images(app, 3), std::vector<std::string>{});
  EXPECT_EQ(load_screensaver_images(app, 0), std::vector<std::string>{});

  // With no monitor from the desktop the shell is asked. Its failure must come back as an error,
  // or it would look like a monitor without pictures.
  fixture_.app.desktop.set_monitors({});
  fixture_.app.shell.fail("monitors", "no screen");
  const auto failed = load_screensaver_images(app, 1);
  ASSERT_FALSE(failed);
  EXPECT_NE(text(failed.error()).find("WALLPAPER_MONITOR_LOAD_FAILED"), std::string::npos);
}

}  // namespace
}  // namespace tovanel
