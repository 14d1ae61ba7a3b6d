// The viewer's commands as the pages reach them through the dispatcher, with
// the recording shell standing in for the windows.
#include "viewer/viewer_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "common/local_path_text.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/reply_log.hpp"
#include "viewer/viewer_window.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::AppWithData;
using testing::ReplyLog;

// Drives the viewer's commands by name through a real dispatcher over the app's command table, and
// checks the replies, the recording shell's window and log, and the session. An open first stores
// a session of `current` and `playlist`, then creates the one viewer window or reuses it;
// `session()` reads that back with `viewer_get_session`. `call` picks the calling window and
// returns the reply. `fixture` has to stay the first member, because `dispatcher` and `shell` are
// initialised from it.
struct ViewerCommands : ::testing::Test {
  AppWithData fixture;
  Dispatcher dispatcher{fixture.context(), command_table()};
  testing::RecordingShell& shell = fixture.app.shell;

  // From the window whose page calls it: the viewer's own commands from the
  // viewer, the rest from the main window.
  ReplyLog::Reply call(std::string name, json args, std::optional<std::string> window = {}) {
    // The prefix is read before `name` is moved into the call. `viewer_display_src` comes from
    // `viewer`; `open_image_viewer` only ends in the word and so comes from `main`.
    if (!window) window = name.starts_with("viewer_") ? "viewer" : "main";
    return testing::call_once(dispatcher,
                              CommandCall{std::move(name), std::move(args), std::move(*window)});
  }
  // A file of the test's own; its name decides nothing.
  std::string file(const std::string& name, const std::string& content = "text") {
    const fs::path path = fixture.home.path() / name;
    testing::write_file(path, content);
    return path.string();
  }
  // The language counts at the open that creates the window, so a test sets it before that call.
  void set_language(const std::string& language) {
    fixture.edit_state([&](BootstrapPayload& p) { p.settings.language = language; });
  }
  // EXPECT is used because an ASSERT cannot return from a function that has a value. After a
  // failed read the error text is parsed in the session's place.
  json session() {
    const auto reply = call("viewer_get_session", json::object(), "viewer");
    EXPECT_TRUE(reply.resolved) << reply.text;
    return json::parse(reply.text);
  }
  // Counts whole lines that are equal, not lines that contain the text.
  long count_in_log(const std::string& line) {
    const auto log = shell.log();
    return std::count(log.begin(), log.end(), line);
  }
};

TEST_F(ViewerCommands, AnExistingFileOfAnyKindOpensTheViewerWindow) {
  // Before the first open the session reads as JSON null, not as an object with empty fields.
  EXPECT_EQ(call("viewer_get_session", json::object()).text, "null");
  set_language("ja");
  const std::string notes = file("notes.txt");
  // The playlist is stored as given: `b.jpg` names no file of the test and comes twice, yet both
  // entries come back.
  const auto reply = call("open_image_viewer", {{"path", notes}, {"playlist", {"b.jpg", "b.jpg"}}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  EXPECT_EQ(reply.text, "null");
  EXPECT_EQ(session(), json({{"current", notes}, {"playlist", {"b.jpg", "b.jpg"}}}));

  const auto window = shell.window("viewer");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->config.url, "index.html?viewer=1&lang=ja");
  EXPECT_EQ(window->config.title, "Myrtel");
  EXPECT_EQ(window->config.width, 1200);
  EXPECT_EQ(window->config.height, 860);
  EXPECT_EQ(window->config.min_width, 640);
  EXPECT_EQ(window->config.min_height, 480);
  EXPECT_TRUE(window->config.visible);
  EXPECT_TRUE(window->config.resizable);
  EXPECT_TRUE(window->config.decorations);
  EXPECT_FALSE(window->config.always_on_top);
  // A window that was just created gets no reload event; that event belongs to reuse.
  EXPECT_TRUE(shell.events_named("viewer-reload").empty());
}

TEST_F(ViewerCommands, AMissingPlaylistIsAnEmptyOne) {
  const std::string photo = file("a.png");
  // The key left out and the key set to null must read the same. The second round opens into the
  // window that the first one made.
  for (const json& args : {json{{"path", photo}}, json{{"path", photo}, {"playlist", nullptr}}}) {
    ASSERT_TRUE(call("open_image_viewer", args).resolved) << args;
    EXPECT_EQ(session(), json({{"current", photo}, {"playlist", json::array()}})) << args;
  }
}

TEST_F(ViewerCommands, AFolderOrAMissingPathIsNotFoundAndChangesNothing) {
  const std::string kept = file("kept.jpg");
  ASSERT_TRUE(call("open_image_viewer", {{"path", kept}}).resolved);
  // Taken after the good open, so that the equality at the end shows that no refused call created,
  // showed, focused or messaged a window.
  const auto log_before = shell.log();
  for (const std::string& path : {fixture.home.path().string(),
                                  (fixture.home.path() / "missing.jpg").string(), std::string()}) {
    for (const char* command : {"open_image_viewer", "viewer_display_src"}) {
      const auto reply = call(command, {{"path", path}});
      EXPECT_FALSE(reply.resolved) << command << path;
      // The path comes back in the error exactly as it was sent, the empty one included.
      EXPECT_EQ(json::parse(reply.text),
                json({{"code", "VIEWER_FILE_NOT_FOUND"}, {"params", {{"path", path}}}}))
          << command;
    }
  }
  EXPECT_EQ(session()["current"], kept);
  EXPECT_EQ(shell.log(), log_before);
}

TEST_F(ViewerCommands, ArgumentsOfTheWrongTypeAreRefusedByTheBridge) {
  const std::string photo = file("a.png");
  // `key` is the argument that the error has to name. For a playlist with one bad element that is
  // still `playlist`, not the element.
  const struct {
    const char* command;
    json args;
    const char* key;
  } cases[] = {
      {"open_image_viewer", json{{"playlist", json::array()}}, "path"},
      {"open_image_viewer", json{{"path", 3}}, "path"},
      {"open_image_viewer", json{{"path", photo}, {"playlist", "a.jpg"}}, "playlist"},
      {"open_image_viewer", json{{"path", photo}, {"playlist", {"a.jpg", 1}}}, "playlist"},
      {"viewer_display_src", json::object(), "path"},
      {"viewer_list_folder_images", json{{"path", nullptr}}, "path"},
  };
  for (const auto& c : cases) {
    const auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.resolved) << c.args;
    const std::string prefix =
        std::string("invalid args `") + c.key + "` for command `" + c.command + "`";
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(reply.text.rfind(prefix, 0), 0u) << reply.text;
  }
  // The refusal comes before the command does its work: there is neither a window nor a session.
  EXPECT_FALSE(shell.window("viewer"));
  EXPECT_EQ(call("viewer_get_session", json::object()).text, "null");
}

TEST_F(ViewerCommands, ASecondOpenReloadsShowsAndFocusesTheOneWindowInItsFirstLanguage) {
  set_language("ko");
  const std::string first = file("first.jpg");
  const std::string second = file("second.heic");
  ASSERT_TRUE(call("open_image_viewer", {{"path", first}}).resolved);
  // Hidden first, so that the visible window at the end must come from the second open.
  ASSERT_TRUE(shell.hide_window("viewer"));
  set_language("en");
  // The log's length now marks where the entries of the second open begin.
  const auto before = shell.log().size();
  ASSERT_TRUE(call("open_image_viewer", {{"path", second}, {"playlist", {first}}}).resolved);

  const auto log = shell.log();
  const std::vector<std::string> after(log.begin() + static_cast<long>(before), log.end());
  // The whole list is compared, so the order counts: the reload event goes out before the window
  // is shown and focused, and nothing is created.
  EXPECT_EQ(after, (std::vector<std::string>{"emit_event viewer-reload null", "show_window viewer",
                                             "focus_window viewer"}));
  EXPECT_EQ(count_in_log("create_window viewer"), 1);
  const auto window = shell.window("viewer");
  // The address was fixed when the window was created under `ko`; the change to `en` does not
  // reach it.
  EXPECT_EQ(window->config.url, "index.html?viewer=1&lang=ko");
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->focused);
  EXPECT_EQ(session(), json({{"current", second}, {"playlist", {first}}}));
}

TEST_F(ViewerCommands, OnlyThePagesOwnLanguagesReachTheAddress) {
  // A language must match exactly, case included. `ko&screensaver=1` would otherwise add a
  // parameter of its own to the address, and `en#x` would start a fragment.
  const struct {
    const char* language;
    const char* url;
  } cases[] = {
      {"", "index.html?viewer=1"},     {"fr", "index.html?viewer=1"},
      {"KO", "index.html?viewer=1"},   {"ko&screensaver=1", "index.html?viewer=1"},
      {"en#x", "index.html?viewer=1"}, {"zh", "index.html?viewer=1&lang=zh"},
  };
  const std::string photo = file("a.png");
  for (const auto& c : cases) {
    set_language(c.language);
    ASSERT_TRUE(call("open_image_viewer", {{"path", photo}}).resolved);
    ASSERT_TRUE(shell.window("viewer"));
    EXPECT_EQ(shell.window("viewer")->config.url, c.url) << c.language;
    // Without this the next round would reuse the window and still see the address of the first
    // language.
    ASSERT_TRUE(shell.destroy_window("viewer"));
  }
}

TEST_F(ViewerCommands, APoisonedStateLockOpensInNoLanguage) {
  set_language("ko");
  // The state already holds `ko`, which would give `&lang=ko`, so the bare address comes from the
  // lock alone.
  fixture.poison_state_lock();
  ASSERT_TRUE(call("open_image_viewer", {{"path", file("a.png")}}).resolved);
  EXPECT_EQ(shell.window("viewer")->config.url, "index.html?viewer=1");
}

TEST_F(ViewerCommands, APoisonedSessionLockFailsTheReadButNotTheOpen) {
  try {
    // The exception leaves the block while `held` still owns the lock, and that is what poisons
    // it.
    auto held = fixture.app.state.viewer_session->lock();
    throw 1;
  } catch (int) {
  }
  const auto read = call("viewer_get_session", json::object());
  EXPECT_FALSE(read.resolved);
  EXPECT_EQ(read.text,
            R"({"code":"VIEWER_EXPORT_FAILED","params":{"error":"session lock poisoned"}})");
  // The open does not take the poisoned lock as a failure, unlike the read above.
  EXPECT_TRUE(call("open_image_viewer", {{"path", file("a.png")}}).resolved);
  EXPECT_TRUE(shell.window("viewer"));
}

TEST_F(ViewerCommands, ARefusedWindowKeepsTheNewSession) {
  shell.fail("create_window", "no display");
  const std::string photo = file("a.png");
  const auto reply = call("open_image_viewer", {{"path", photo}});
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text, R"({"code":"VIEWER_WINDOW_FAILED","params":{"error":"no display"}})");
  // The session is stored before the window is asked for and is not rolled back when that fails.
  EXPECT_EQ(session()["current"], photo);
}

TEST_F(ViewerCommands, ReuseIgnoresFailedRequestsToTheWindowButLogsThem) {
  const std::string photo = file("a.png");
  ASSERT_TRUE(call("open_image_viewer", {{"path", photo}}).resolved);
  shell.fail("show_window", "gone");
  shell.fail("focus_window", "gone");
  EXPECT_EQ(call("open_image_viewer", {{"path", photo}}).text, "null");
  // The event is sent before the show is tried, so a failed show does not keep it back.
  EXPECT_EQ(shell.events_named("viewer-reload").size(), 1u);
  const std::string log = testing::read_file(fixture.dirs().logs / "app.log");
  // The line ends right after the error of the show; the failed focus is not part of it.
  EXPECT_NE(log.find("] viewer window not raised: show: gone\n"), std::string::npos) << log;
}

// The opener of a start-up file and of a second start's "VIEW:" line.
TEST_F(ViewerCommands, TheOpenerTakesViewableFilesWithAnEmptyPlaylist) {
  std::vector<std::string> logged;
  ViewerWindowOpener opener(shell, fixture.app.state,
                            [&](std::string_view line) { logged.emplace_back(line); });
  const std::string text = file("notes.txt");
  const std::string missing = (fixture.home.path() / "missing.jpg").string();
  for (const std::string& refused : {text, missing, fixture.home.path().string()}) {
    // The text file exists and the `open_image_viewer` command would take it, but this way in also
    // asks for a viewable kind.
    EXPECT_EQ(open_viewer_for_path(shell, fixture.app.state, refused, {}).error(),
              CommandError("VIEWER_FILE_NOT_FOUND").with_param("path", refused));
  }
  EXPECT_FALSE(shell.window("viewer"));
  EXPECT_EQ(call("viewer_get_session", json::object()).text, "null");

  // Nobody waits on the opener: what it refuses is logged.
  opener.open_viewer_for_path(text);
  // One entry only: the direct calls above returned their errors and logged nothing.
  EXPECT_EQ(logged,
            std::vector<std::string>{"viewer not opened for " + text +
                                     R"(: {"code":"VIEWER_FILE_NOT_FOUND","params":{"path":")" +
                                     text + R"("}})"});

  // Leaves a window and a filled playlist behind, so the opener has to reuse the one and empty the
  // other.
  ASSERT_TRUE(call("open_image_viewer", {{"path", text}, {"playlist", {text}}}).resolved);
  // The extension in capitals shows that its case does not matter.
  const std::string photo = file("Photo.JPG");
  opener.open_viewer_for_path(photo);
  EXPECT_EQ(logged.size(), 1u);
  EXPECT_EQ(session(), json({{"current", photo}, {"playlist", json::array()}}));
  EXPECT_EQ(shell.events_named("viewer-reload").size(), 1u);
}

// A picture whose name is not UTF-8 goes to the page and back as its path
// text, and every command finds the one file by it.
TEST_F(ViewerCommands, APictureWhoseNameIsNotUtf8TravelsAsItsPathText) {
  // In UTF-8 the byte E9 must be followed by two continuation bytes; here a dot follows, so the
  // name is not valid.
  const std::string latin = file("caf\xe9.jpg");
  const std::string plain = file("plain.png");
  const std::string latin_text = local_path_text(latin);
  // If the two were equal, the checks below would prove nothing about the conversion.
  ASSERT_NE(latin_text, latin);

  // The opener gets the raw path, while the session must hold the text form, since JSON strings
  // have to be UTF-8.
  ViewerWindowOpener(shell, fixture.app.state, {}).open_viewer_for_path(latin);
  EXPECT_EQ(session(), json({{"current", latin_text}, {"playlist", json::array()}}));

  const auto opened = call("open_image_viewer", {{"path", latin_text}, {"playlist", {latin_text}}});
  ASSERT_TRUE(opened.resolved) << opened.text;
  EXPECT_EQ(session()["current"], latin_text);

  const auto listed = call("viewer_list_folder_images", {{"path", latin_text}}, "viewer");
  ASSERT_TRUE(listed.resolved) << listed.text;
  // The listing gives the odd name in the same text form, so the page can send it back as it
  // stands.
  EXPECT_EQ(json::parse(listed.text), json({latin_text, plain}));

  const auto shown = call("viewer_display_src", {{"path", latin_text}}, "viewer");
  ASSERT_TRUE(shown.resolved) << shown.text;
  EXPECT_EQ(json::parse(shown.text), latin_text);
}

}  // namespace
}  // namespace tovanel
