// The updater's commands as the main page calls them: served on the pool,
// progress over the page's channel.
#include "app/update_commands.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"

namespace tovanel {
namespace {

using testing::ReplyLog;
using testing::TestApp;

// Stands in for the real updater and is driven by the fail switch. A failing install still sends
// both progress events first, so an error can follow events the page has already had.
class ScriptedUpdates final : public UpdateService {
 public:
  Result<nlohmann::json, CommandError> check() override {
    checked_on = std::this_thread::get_id();
    if (fail) return std::unexpected(CommandError("UPDATE_CHECK_FAILED"));
    return nlohmann::json{{"rid", 7}, {"version", "1.0.4"}};
  }
  Result<void, CommandError> download_and_install(
      std::uint32_t rid, const std::function<void(std::string_view)>& progress) override {
    installed_rid = rid;
    // The event is JSON text, and it reaches the page's script exactly as written here, which is
    // why the expected log lines repeat it character for character.
    progress(R"({"event":"Started","data":{}})");
    progress(R"({"event":"Finished"})");
    if (fail) return std::unexpected(CommandError("UPDATE_SIGNATURE_INVALID"));
    return {};
  }
  std::atomic<bool> fail = false;
  std::atomic<std::uint32_t> installed_rid{0};
  // Not atomic, unlike its neighbours: check() writes it on the serving thread, and the test reads
  // it only after call() has returned with the reply.
  std::thread::id checked_on;
};

struct UpdateCommandsTest : ::testing::Test {
  UpdateCommandsTest() {
    // The calls below name main as their window, and progress is run as script in the window with
    // that label.
    WindowConfig main;
    main.label = "main";
    app.shell.add_window(main);
  }
  ReplyLog::Reply call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    return testing::call_once(dispatcher, {std::move(name), std::move(args), "main"});
  }
  TestApp app;
  ScriptedUpdates updates;
  // Members are built in the order they are declared, so updates must stand before the context
  // that points to it, and the context before the dispatcher that takes it.
  AppContext context = app.context_with({.updater = &updates});
  Dispatcher dispatcher{context, command_table()};
};

TEST_F(UpdateCommandsTest, CheckRunsOnThePoolAndAnswersTheRecord) {
  const auto reply = call("plugin:updater|check");
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(nlohmann::json::parse(reply.text), (nlohmann::json{{"rid", 7}, {"version", "1.0.4"}}));
  // The test's own thread must not be the one that ran the check, or a slow update server would
  // block the caller.
  EXPECT_NE(updates.checked_on, std::this_thread::get_id());

  updates.fail = true;
  const auto failed = call("plugin:updater|check");
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.text, R"({"code":"UPDATE_CHECK_FAILED"})");
}

TEST_F(UpdateCommandsTest, InstallSendsProgressOverTheChannelAndEndsWithNull) {
  const auto reply =
      call("plugin:updater|download_and_install", {{"rid", 7u}, {"onEvent", "__CHANNEL__:42"}});
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.text, "null");
  EXPECT_EQ(updates.installed_rid, 7u);
  const std::vector<std::string> expected{
      R"(eval_script main window.__TOVANEL_INTERNALS__.channelMessage(42,0,{"event":"Started","data":{}}))",
      R"(eval_script main window.__TOVANEL_INTERNALS__.channelMessage(42,1,{"event":"Finished"}))"};
  // The channel number 42 comes from the end of the onEvent text, and the second number counts the
  // events from 0. The whole log is compared, so an extra script call would fail here too.
  EXPECT_EQ(app.shell.log(), expected);

  updates.fail = true;
  EXPECT_EQ(
      call("plugin:updater|download_and_install", {{"rid", 7u}, {"onEvent", "__CHANNEL__:43"}})
          .text,
      R"({"code":"UPDATE_SIGNATURE_INVALID"})");
}

TEST_F(UpdateCommandsTest, BadArgumentsStartNothing) {
  // Each row breaks one argument and names the key the error must mention. A rid given as the
  // string "7" is refused and not converted, and a channel without its prefix is no channel.
  const struct {
    nlohmann::json args;
    const char* key;
  } cases[] = {
      {{{"onEvent", "__CHANNEL__:1"}}, "rid"},
      {{{"rid", "7"}, {"onEvent", "__CHANNEL__:1"}}, "rid"},
      {{{"rid", 7u}}, "onEvent"},
      {{{"rid", 7u}, {"onEvent", "channel"}}, "onEvent"},
  };
  for (const auto& c : cases) {
    const auto reply = call("plugin:updater|download_and_install", c.args);
    EXPECT_FALSE(reply.resolved) << c.args;
    EXPECT_TRUE(reply.text.starts_with(std::string("invalid args `") + c.key +
                                       "` for command `plugin:updater|download_and_install`"))
        << reply.text;
  }
  // Still the starting value 0, so no row got as far as the service, which would have stored the
  // rid it was given.
  EXPECT_EQ(updates.installed_rid, 0u);
  // Only the operations the updater has are commands.
  EXPECT_EQ(call("plugin:updater|install").text, "Command plugin:updater|install not found");
}

}  // namespace
}  // namespace tovanel
