/*
 * Sends calls through a Dispatcher and looks at the replies, first with the real command table and
 * then with small tables of test bodies. A call is matched by its whole name, its arguments are
 * read, its body runs, and the outcome goes back as text through the responder. Where the body
 * runs depends on the kind of command: at once on the caller, on the single command thread, or on
 * a worker. Replies from other threads therefore have to be waited for. Whatever a body captures
 * by reference is declared before the Dispatcher, so that it is destroyed after it.
 */
#include "bridge/dispatcher.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "app/command_table.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"

namespace tovanel {
namespace {

using nlohmann::json;
using testing::call_once;
using testing::ReplyLog;
using testing::TestApp;

// The window label is part of the call because table entries state which windows they serve.
// "main" suits most of them.
CommandCall call_of(std::string name, std::string_view args = "{}", std::string window = "main") {
  return CommandCall{std::move(name), json::parse(args), std::move(window)};
}

// The screensaver's own commands come from its windows.
CommandCall screensaver_call(std::string name, std::string_view args = "{}") {
  return call_of(std::move(name), args, "screensaver-0");
}

// Pins the table's contents as whole sets, so adding a command or changing its kind means changing
// this test too. Of the 50 own commands, 18 are Async and 9 are Network, which leaves 23 of other
// kinds.
TEST(CommandTable, TheFiftyCommandsAndTheShellsOperationsEachForSomeWindows) {
  const auto table = command_table();
  std::set<std::string_view> names;
  std::set<std::string_view> own;
  std::set<std::string_view> asynchronous;
  std::set<std::string_view> network;
  std::set<std::string_view> shell;
  for (const auto& entry : table) {
    names.insert(entry.name);
    EXPECT_FALSE(entry.windows.empty()) << entry.name;
    // Shell operations are gathered by name alone. The continue keeps them out of the count of 50
    // and out of the kind and length checks.
    if (entry.name.starts_with("plugin:")) {
      shell.insert(entry.name);
      continue;
    }
    own.insert(entry.name);
    if (entry.kind == CommandKind::Async) asynchronous.insert(entry.name);
    if (entry.kind == CommandKind::Network) network.insert(entry.name);
    // The bounds are tight: "login" has 5 characters and "download_and_register_gallery" has 29.
    EXPECT_GE(entry.name.size(), 5u);
    EXPECT_LE(entry.name.size(), 29u);
  }
  // A set drops repeats, so equal sizes prove that no name is in the table twice.
  EXPECT_EQ(names.size(), table.size());
  EXPECT_EQ(own.size(), 50u);
  EXPECT_EQ(asynchronous,
            (std::set<std::string_view>{
                "load_recent_photos", "load_group_selected_photos", "load_all_selected_photos",
                "set_wallpaper", "apply_lock_screen_now", "add_local_folder_group",
                "refresh_local_folder_group", "download_and_register_gallery",
                "apply_gallery_as_wallpaper", "export_image", "export_pdf", "export_ico",
                "open_image_viewer", "viewer_display_src", "print_photo", "print_to_pdf",
                "print_test_pattern", "export_print_image"}));
  EXPECT_EQ(network, (std::set<std::string_view>{"login", "signup_pc", "check_user_id_available",
                                                 "check_nickname_available", "get_bootstrap",
                                                 "report_install_info", "logout",
                                                 "enter_guest_mode", "reset_development_data"}));
  EXPECT_EQ(shell, (std::set<std::string_view>{
                       "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                       "plugin:app|version", "plugin:window|close", "plugin:window|destroy",
                       "plugin:dialog|open", "plugin:process|restart", "plugin:updater|check",
                       "plugin:updater|download_and_install"}));
}

TEST(Dispatcher, OnlyWholeKnownNamesAreServed) {
  TestApp app;
  Dispatcher dispatcher(app.context, command_table());
  // A different case, a trailing space and a mere beginning of a name all miss. The reply quotes
  // the name as it came, so the empty one gives "Command  not found" with two spaces.
  for (const char* name : {"Login", "login ", "log", "", "screensaver_active "}) {
    const auto reply = call_once(dispatcher, call_of(name));
    EXPECT_FALSE(reply.resolved) << name;
    EXPECT_EQ(reply.text, std::string("Command ") + name + " not found");
  }
  EXPECT_TRUE(call_once(dispatcher, screensaver_call("screensaver_active")).resolved);
}

// dispatch_command reports through its return value whether the name is served and leaves the
// responder alone if not. The not-found rejection seen in the test above comes from handle. Both
// calls share one log, so a single reply shows that the first stayed silent.
TEST(Dispatcher, DispatchCommandLeavesUnservedNamesUnanswered) {
  TestApp app;
  Dispatcher dispatcher(app.context, command_table());
  ReplyLog log;
  EXPECT_FALSE(dispatcher.dispatch_command(call_of("Login"), log.responder()));
  EXPECT_TRUE(dispatcher.dispatch_command(screensaver_call("screensaver_active"), log.responder()));
  EXPECT_EQ(log.wait_for(1).size(), 1u);
}

TEST(Dispatcher, ScreensaverActiveAnswersFromTheFlagWhateverTheArguments) {
  TestApp app;
  Dispatcher dispatcher(app.context, command_table());
  // The flag is reached through a function returning a reference and does not belong to this
  // test's app, so it is put back to false before the test ends.
  screensaver_showing() = true;
  EXPECT_EQ(call_once(dispatcher, screensaver_call("screensaver_active", "[1,2]")).text, "true");
  screensaver_showing() = false;
  EXPECT_EQ(call_once(dispatcher, screensaver_call("screensaver_active", R"({"x":1})")).text,
            "false");
}

// The address is checked before the opener is called, so for a refused one the opener's list must
// stay empty. "-x" has no scheme at all and would look like an option on a command line.
TEST(Dispatcher, OpenExternalUrlOpensOnlyWebMailAndPhoneAddresses) {
  const struct {
    const char* url;
    bool opened;
  } cases[] = {
      {"file:///etc/passwd", false},
      {"javascript:alert(document.cookie)", false},
      {"-x", false},
      {"https://example.org", true},
  };
  for (const auto& c : cases) {
    // A new app per case, so the opener's list holds this case's address and nothing from earlier
    // rounds.
    TestApp app;
    Dispatcher dispatcher(app.context, command_table());
    const auto reply =
        call_once(dispatcher, CommandCall{"open_external_url", json{{"url", c.url}}, "main"});
    if (c.opened) {
      EXPECT_TRUE(reply.resolved);
      // The command has no value to return, and that is written as JSON null.
      EXPECT_EQ(reply.text, "null");
      EXPECT_EQ(app.opener.opened(), std::vector<std::string>{c.url});
    } else {
      EXPECT_FALSE(reply.resolved) << c.url;
      EXPECT_EQ(
          reply.text,
          R"({"code":"EXTERNAL_OPEN_FAILED","params":{"error":"only http, https, mailto and tel addresses can be opened"}})");
      EXPECT_TRUE(app.opener.opened().empty()) << c.url;
    }
  }
}

// The opener's own words travel in the error parameter, under the same code as a refused address.
// A missing argument, by contrast, is answered with plain text and no code.
TEST(Dispatcher, OpenExternalUrlReportsTheOpenersFailure) {
  TestApp app;
  app.opener.fail_with("xdg-open exited with status 4");
  Dispatcher dispatcher(app.context, command_table());
  EXPECT_EQ(
      call_once(dispatcher,
                CommandCall{"open_external_url", json{{"url", "https://example.org"}}, "main"})
          .text,
      R"({"code":"EXTERNAL_OPEN_FAILED","params":{"error":"xdg-open exited with status 4"}})");
  EXPECT_EQ(call_once(dispatcher, call_of("open_external_url")).text,
            "invalid args `url` for command `open_external_url`: command open_external_url "
            "missing required key url");
}

// --- the mechanism, with test bodies ---

struct Probe {
  // Counted by bodies on other threads and compared in the test without taking the mutex, hence
  // atomic.
  std::atomic<int> runs{0};
  std::mutex mutex;
  // Filled under the mutex. The tests read it without locking, but after the replies have arrived,
  // and a body records itself before it returns its value.
  std::vector<std::thread::id> threads;
  void ran() {
    ++runs;
    std::lock_guard<std::mutex> lock(mutex);
    threads.push_back(std::this_thread::get_id());
  }
};

// The first body blocks until both calls have been handed over, so the second has to wait in the
// queue. Order and thread are then checked from the replies and from the recorded thread ids.
TEST(Dispatcher, SynchronousBodiesRunInArrivalOrderOffTheCallingThread) {
  TestApp app;
  Probe probe;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::vector<CommandEntry> table{
      sync_command<Text<"tag">>("first", kMainWindow,
                                [&](AppContext&, std::string tag) {
                                  probe.ran();
                                  // The second call arrives meanwhile; the guard only keeps a
                                  // broken dispatcher that runs bodies in place from hanging.
                                  released.wait_for(std::chrono::seconds(20));
                                  return tag;
                                }),
      sync_command<Text<"tag">>("second", kMainWindow,
                                [&](AppContext&, std::string tag) {
                                  probe.ran();
                                  return tag;
                                }),
  };
  // Declared after probe and released, which the bodies use by reference, so it is destroyed
  // before them.
  Dispatcher dispatcher(app.context, std::move(table));
  ReplyLog log;
  dispatcher.handle(CommandCall{"first", json{{"tag", "a"}}, "main"}, log.responder("first"));
  dispatcher.handle(CommandCall{"second", json{{"tag", "b"}}, "main"}, log.responder("second"));
  // Comes after both handle calls. Earlier, the first body could finish before the second call
  // arrived, and the order of the replies would prove nothing.
  release.set_value();
  const auto replies = log.wait_for(2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].tag, "first");
  EXPECT_EQ(replies[0].text, "\"a\"");
  EXPECT_EQ(replies[1].tag, "second");
  EXPECT_EQ(replies[1].text, "\"b\"");
  // One command thread serves both, and it is not the caller's.
  ASSERT_EQ(probe.threads.size(), 2u);
  // Equal ids show that one thread served both bodies. Replies in the right order alone could also
  // come from two threads that happened to finish that way.
  EXPECT_EQ(probe.threads[0], probe.threads[1]);
  EXPECT_NE(probe.threads[0], std::this_thread::get_id());
}

// A record that names its own reply writer, found next to it.
struct Sample {
  int n = 0;
};
// JsonText marks the text as finished JSON, so Sample{3} reaches the page as {"n":3} and not as a
// quoted string.
JsonText to_reply_json(const Sample& sample) {
  return JsonText{"{\"n\":" + std::to_string(sample.n) + "}"};
}

// Covers the ways a body can end. A coded error becomes JSON, a plain one stays bare text, and an
// exception becomes "task failed: " plus its message. Values go through a writer: the built-in one
// for the list, the one beside the type for Sample, and the one given in the table row for
// "saved".
TEST(Dispatcher, BodyValuesAndFailuresReachThePage) {
  TestApp app;
  std::vector<CommandEntry> table{
      sync_command<>("coded", kMainWindow,
                     [](AppContext&) -> Result<void, CommandError> {
                       return std::unexpected(CommandError("USER_NOT_SIGNED_IN"));
                     }),
      sync_command<>("plain", kMainWindow,
                     [](AppContext&) -> Result<bool, CommandError> {
                       return std::unexpected(CommandError::plain("cancelled"));
                     }),
      sync_command<>("thrower", kMainWindow,
                     [](AppContext&) -> bool { throw std::runtime_error("broke"); }),
      sync_command<>("fine", kMainWindow,
                     [](AppContext&) {
                       // The quotes inside the second element have to come back escaped, or the
                       // reply would not be valid JSON.
                       return std::vector<std::string>{"a", "\"b\""};
                     }),
      sync_command<>("record", kMainWindow, [](AppContext&) { return Sample{3}; }),
      sync_command<>(
          "saved", kMainWindow, [](AppContext&) { return std::string("/p/a.jpg"); },
          [](const std::string& path) { return JsonText{R"({"savedPath":")" + path + "\"}"}; }),
  };
  Dispatcher dispatcher(app.context, std::move(table));
  EXPECT_EQ(call_once(dispatcher, call_of("coded")).text, R"({"code":"USER_NOT_SIGNED_IN"})");
  EXPECT_EQ(call_once(dispatcher, call_of("plain")).text, "cancelled");
  // A throwing body is answered, and the command thread goes on serving.
  const auto thrown = call_once(dispatcher, call_of("thrower"));
  EXPECT_FALSE(thrown.resolved);
  EXPECT_EQ(thrown.text, "task failed: broke");
  // Sent after the throwing call to the same command thread, so an answer here shows that the
  // thread survived.
  EXPECT_EQ(call_once(dispatcher, call_of("fine")).text, R"(["a","\"b\""])");
  EXPECT_EQ(call_once(dispatcher, call_of("saved")).text, R"({"savedPath":"/p/a.jpg"})");
  EXPECT_EQ(call_once(dispatcher, call_of("record")).text, R"({"n":3})");
}

// The error is written once, where the reply is made: a parameter holding
// another error's JSON stays one string, and a plain failure is its own text.
TEST(Dispatcher, ABodysCommandErrorReachesThePageAsItsJsonOnce) {
  TestApp app;
  // The return type is spelled out because std::unexpected alone does not say what the success
  // value would be. The same two bodies serve the synchronous and the pooled rows, so any
  // difference in the replies must come from the dispatch path.
  const auto nested = [](AppContext&) -> Result<void, CommandError> {
    return std::unexpected(CommandError("SYNC_FAILED_DETAIL")
                               .with_param("error", R"({"code":"SYNC_GROUPS_LOAD_FAILED"})"));
  };
  const auto plain = [](AppContext&) -> Result<bool, CommandError> {
    return std::unexpected(CommandError::plain("no printer"));
  };
  std::vector<CommandEntry> table{
      sync_command<>("nested", kMainWindow, nested),
      pooled_command<>("pooled_nested", kMainWindow, kPhotosTaskJoinFailed, nested),
      sync_command<>("plain", kMainWindow, plain),
      pooled_command<>("pooled_plain", kMainWindow, kBareJoinFailure, plain),
  };
  Dispatcher dispatcher(app.context, std::move(table));
  // The inner quotes carry one level of backslashes. Writing the error to JSON a second time would
  // wrap the whole object in quotes and double the escaping.
  const char* once =
      R"({"code":"SYNC_FAILED_DETAIL","params":{"error":"{\"code\":\"SYNC_GROUPS_LOAD_FAILED\"}"}})";
  for (const char* name : {"nested", "pooled_nested"}) {
    const auto reply = call_once(dispatcher, call_of(name));
    EXPECT_FALSE(reply.resolved) << name;
    EXPECT_EQ(reply.text, once) << name;
    const auto parsed = json::parse(reply.text);
    EXPECT_EQ(parsed["code"], "SYNC_FAILED_DETAIL");
    // The parameter is a string, so it takes a parse of its own to reach the inner code. Had it
    // been embedded as an object, get<std::string>() would throw.
    EXPECT_EQ(json::parse(parsed["params"]["error"].get<std::string>())["code"],
              "SYNC_GROUPS_LOAD_FAILED");
  }
  // A plain error gives the same bare text on both paths; the join failure named in the pooled row
  // plays no part, because the body returned and did not throw.
  for (const char* name : {"plain", "pooled_plain"}) {
    const auto reply = call_once(dispatcher, call_of(name));
    EXPECT_FALSE(reply.resolved) << name;
    EXPECT_EQ(reply.text, "no printer") << name;
  }
}

// The dispatcher's guard is the one that makes a reply come exactly once: a
// body that answers twice is heard once, and one that drops its call unanswered
// still settles the page's promise.
TEST(Dispatcher, EveryCallIsAnsweredExactlyOnce) {
  TestApp app;
  // Builds an entry by hand, without sync_command or pooled_command, so that the body gets the
  // responder itself and can misuse it. Those helpers answer from the body's return value.
  const auto row = [](std::string_view name, auto serve) {
    return CommandEntry{.name = name,
                        .kind = CommandKind::Immediate,
                        .windows = kMainWindow,
                        .arg_keys = {},
                        .check_args = {},
                        .serve = serve};
  };
  std::vector<CommandEntry> table{
      row("twice",
          [](AppContext&, const CommandCall&, const ResponderPtr& responder) {
            // The first answer settles the call. The rejection and the second value after it must
            // leave no trace in the log.
            responder->resolve("1");
            responder->reject("late");
            responder->resolve("2");
          }),
      row("dropped", [](AppContext&, const CommandCall&, const ResponderPtr&) {}),
  };
  Dispatcher dispatcher(app.context, std::move(table));
  struct Case {
    const char* name;
    bool resolved;
    const char* text;
  };
  for (const Case& c :
       {Case{"twice", true, "1"}, Case{"dropped", false, "command ended without a reply"}}) {
    ReplyLog log;
    dispatcher.handle(call_of(c.name), log.responder());
    // Read without waiting: an Immediate body runs inside handle, so its reply is already there.
    // For "dropped", the substitute reply must also have been made by the time handle returns.
    const auto replies = log.replies();
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_EQ(replies[0].resolved, c.resolved) << c.name;
    EXPECT_EQ(replies[0].text, c.text) << c.name;
  }
}

// Arguments are read in template order and reading stops at the first failure. In the first call
// groupId and ids are missing and allowShrink has the wrong type, yet groupId alone is reported.
TEST(Dispatcher, ArgumentErrorsRunNoBody) {
  TestApp app;
  Probe probe;
  std::vector<CommandEntry> table{
      sync_command<Text<"groupId">, TextList<"ids">, OptionalBool<"allowShrink">>(
          "save", kMainWindow,
          [&](AppContext&, std::string, std::vector<std::string>, std::optional<bool> shrink) {
            probe.ran();
            // Keeps the three states apart: an absent or null flag gives "none", which a body
            // taking a plain bool could not tell from false.
            return std::string(shrink ? (*shrink ? "true" : "false") : "none");
          }),
  };
  Dispatcher dispatcher(app.context, std::move(table));
  EXPECT_EQ(call_once(dispatcher, call_of("save", R"({"allowShrink":"true"})")).text,
            "invalid args `groupId` for command `save`: command save missing required key groupId");
  EXPECT_TRUE(
      call_once(dispatcher, call_of("save", R"({"groupId":"g","ids":[],"allowShrink":"true"})"))
          .text.starts_with("invalid args `allowShrink` for command `save`: "));
  // Checked before the valid calls below, which do run the body.
  EXPECT_EQ(probe.runs, 0);
  EXPECT_EQ(
      call_once(dispatcher, call_of("save", R"({"groupId":"g","ids":[],"allowShrink":null})")).text,
      "\"none\"");
  EXPECT_EQ(
      call_once(dispatcher, call_of("save", R"({"groupId":"g","ids":[],"allowShrink":true})")).text,
      "\"true\"");
}

// An exception on a worker is reported under the code chosen in the table row, with "task failed:
// " and the exception's message as its parameter. kBareJoinFailure has no code and yields that
// text by itself.
TEST(PooledCommand, WorkerThatThrowsGivesItsFamilysJoinError) {
  const struct {
    JoinFailure join;
    const char* reply;
  } cases[] = {
      {kPhotosTaskJoinFailed,
       R"({"code":"PHOTOS_TASK_JOIN_FAILED","params":{"error":"task failed: worker died"}})"},
      {kWallpaperWorkerFailed,
       R"({"code":"WALLPAPER_WORKER_FAILED","params":{"error":"task failed: worker died"}})"},
      {kFolderTaskJoinFailed,
       R"({"code":"FOLDER_TASK_JOIN_FAILED","params":{"error":"task failed: worker died"}})"},
      {kGalleryTaskJoinFailed,
       R"({"code":"GALLERY_TASK_JOIN_FAILED","params":{"error":"task failed: worker died"}})"},
      {kBareJoinFailure, "task failed: worker died"},
  };
  for (const auto& c : cases) {
    // A new app per case, since the previous one's lock is left poisoned.
    TestApp app;
    std::vector<CommandEntry> table{
        pooled_command<>("work", kMainWindow, c.join,
                         [&](AppContext&) -> Result<bool, CommandError> {
                           // The guard is alive when the exception is thrown, so unwinding
                           // releases the lock during a failure. That is what marks it as
                           // poisoned.
                           auto guard = app.state.bootstrap->lock();
                           throw std::runtime_error("worker died");
                         }),
    };
    Dispatcher dispatcher(app.context, std::move(table));
    const auto reply = call_once(dispatcher, call_of("work"));
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(reply.text, c.reply);
    // The lock the worker held when it died stays failed.
    EXPECT_TRUE(app.state.bootstrap->is_poisoned());
  }
}

// Runs a pooled command under the name of a real one but with a test body that records itself. The
// bad arguments have to be rejected while the run count is still zero; the good call then runs
// once, on a thread other than the caller's.
TEST(PooledCommand, ArgumentsAreReadBeforeAnyWorkerStarts) {
  TestApp app;
  Probe probe;
  std::vector<CommandEntry> table{
      pooled_command<U32<"page">, U32<"pageSize">, OptionalTextList<"selectedGroupIds">>(
          "load_recent_photos", kMainWindow, kPhotosTaskJoinFailed,
          [&](AppContext&, std::uint32_t page, std::uint32_t size,
              std::optional<std::vector<std::string>> groups) {
            probe.ran();
            // 99 stands for an absent list, so it cannot be mistaken for an empty one, which would
            // give 0.
            return json{{"page", page}, {"size", size}, {"groups", groups ? groups->size() : 99}};
          }),
  };
  Dispatcher dispatcher(app.context, std::move(table));
  // The first four spoil page by sign, fraction, quoting and range (4294967296 is one too large).
  // The last two leave out pageSize and put a number in the list of texts.
  for (const char* args : {R"({"page":-1,"pageSize":50})", R"({"page":1.5,"pageSize":50})",
                           R"({"page":"1","pageSize":50})", R"({"page":4294967296,"pageSize":50})",
                           R"({"page":1})", R"({"page":1,"pageSize":50,"selectedGroupIds":[1]})"}) {
    const auto reply = call_once(dispatcher, call_of("load_recent_photos", args));
    EXPECT_FALSE(reply.resolved) << args;
    EXPECT_TRUE(reply.text.starts_with("invalid args `")) << reply.text;
  }
  EXPECT_EQ(probe.runs, 0);
  const auto reply =
      call_once(dispatcher, call_of("load_recent_photos", R"({"page":2,"pageSize":50})"));
  // The keys come out in alphabetical order, not in the order the body wrote them, because the
  // JSON object sorts its keys.
  EXPECT_EQ(reply.text, R"({"groups":99,"page":2,"size":50})");
  ASSERT_EQ(probe.threads.size(), 1u);
  EXPECT_NE(probe.threads[0], std::this_thread::get_id());
}

// Separates three endings that could be confused on a worker. An error the body returns keeps its
// own code, not the join failure of its row. A value of false is an answer, not a failure. A
// writer that cannot produce text turns a successful body into a rejection.
TEST(PooledCommand, WorkerErrorsPassUnchangedAndValuesGoThroughTheWriter) {
  TestApp app;
  std::vector<CommandEntry> table{
      pooled_command<Text<"groupId">>(
          "refresh", kMainWindow, kFolderTaskJoinFailed,
          [](AppContext&, std::string group) -> Result<std::uint32_t, CommandError> {
            // The empty groupId passes the argument reader, which accepts any text, so this
            // refusal comes from the body.
            if (group.empty()) return std::unexpected(CommandError("FOLDER_NOT_LOCAL_GROUP"));
            return 128u;
          }),
      pooled_command<>("lock_screen", kMainWindow, kBareJoinFailure,
                       [](AppContext&) -> Result<bool, CommandError> { return false; }),
      pooled_command<>(
          "unwritable", kMainWindow, kPhotosTaskJoinFailed, [](AppContext&) { return 1u; },
          [](std::uint32_t) -> ReplyText { return std::unexpected(std::string("writer broke")); }),
  };
  Dispatcher dispatcher(app.context, std::move(table));
  const auto counted =
      call_once(dispatcher, CommandCall{"refresh", json{{"groupId", "g"}}, "main"});
  EXPECT_TRUE(counted.resolved);
  EXPECT_EQ(counted.text, "128");
  const auto refused = call_once(dispatcher, CommandCall{"refresh", json{{"groupId", ""}}, "main"});
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.text, R"({"code":"FOLDER_NOT_LOCAL_GROUP"})");
  EXPECT_EQ(call_once(dispatcher, call_of("lock_screen")).text, "false");
  // The body succeeded with 1, but the page gets the writer's error text as a rejection, bare and
  // without the row's join code.
  const auto unwritable = call_once(dispatcher, call_of("unwritable"));
  EXPECT_FALSE(unwritable.resolved);
  EXPECT_EQ(unwritable.text, "writer broke");
}

}  // namespace
}  // namespace tovanel
