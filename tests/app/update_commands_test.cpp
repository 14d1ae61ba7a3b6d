// The updater's operations as the shell hands them on: served on the pool,
// progress over the page's channel, every other call passed along.
#include "app/update_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "fakes/recording_shell.hpp"
#include "fakes/reply_log.hpp"

namespace tovanel {
namespace {

using testing::RecordingShell;
using testing::ReplyLog;

class ScriptedUpdates final : public UpdateService {
 public:
  std::expected<nlohmann::json, CommandError> check() override {
    checked_on = std::this_thread::get_id();
    if (fail) return std::unexpected(CommandError("UPDATE_CHECK_FAILED"));
    return nlohmann::json{{"rid", 7}, {"version", "1.0.4"}};
  }
  std::expected<void, CommandError> download_and_install(
      std::uint32_t rid, const std::function<void(std::string_view)>& progress) override {
    installed_rid = rid;
    progress(R"({"event":"Started","data":{}})");
    progress(R"({"event":"Finished"})");
    if (fail) return std::unexpected(CommandError("UPDATE_SIGNATURE_INVALID"));
    return {};
  }
  bool fail = false;
  std::atomic<std::uint32_t> installed_rid{0};
  std::thread::id checked_on;
};

class PassedOn final : public CommandHandler {
 public:
  void handle(CommandCall call, ResponderPtr responder) override {
    names.push_back(call.name);
    responder->resolve("\"passed\"");
  }
  std::vector<std::string> names;
};

struct UpdateCommandsTest : ::testing::Test {
  UpdateCommandsTest() {
    WindowConfig main;
    main.label = "main";
    shell.add_window(main);
  }
  CommandCall call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    return {std::move(name), std::move(args), "main"};
  }
  RecordingShell shell;
  ScriptedUpdates updates;
  PassedOn next;
  WorkerPool pool;
  UpdateCommands commands{next, updates, pool, shell};
  ReplyLog replies;
};

TEST_F(UpdateCommandsTest, CheckRunsOnThePoolAndAnswersTheRecord) {
  commands.handle(call("plugin:updater|check"), replies.responder());
  const auto reply = replies.wait_for(1).at(0);
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(nlohmann::json::parse(reply.text), (nlohmann::json{{"rid", 7}, {"version", "1.0.4"}}));
  EXPECT_NE(updates.checked_on, std::this_thread::get_id());

  updates.fail = true;
  commands.handle(call("plugin:updater|check"), replies.responder());
  const auto failed = replies.wait_for(2).at(1);
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.text, R"({"code":"UPDATE_CHECK_FAILED"})");
}

TEST_F(UpdateCommandsTest, InstallSendsProgressOverTheChannelAndEndsWithNull) {
  commands.handle(
      call("plugin:updater|download_and_install", {{"rid", 7u}, {"onEvent", "__CHANNEL__:42"}}),
      replies.responder());
  const auto reply = replies.wait_for(1).at(0);
  EXPECT_TRUE(reply.resolved);
  EXPECT_EQ(reply.text, "null");
  EXPECT_EQ(updates.installed_rid, 7u);
  const auto log = shell.log();
  const std::vector<std::string> expected{
      R"(eval_script main window.__TOVANEL_INTERNALS__.channelMessage(42,0,{"event":"Started","data":{}}))",
      R"(eval_script main window.__TOVANEL_INTERNALS__.channelMessage(42,1,{"event":"Finished"}))"};
  EXPECT_EQ(log, expected);

  updates.fail = true;
  commands.handle(
      call("plugin:updater|download_and_install", {{"rid", 7u}, {"onEvent", "__CHANNEL__:43"}}),
      replies.responder());
  EXPECT_EQ(replies.wait_for(2).at(1).text, R"({"code":"UPDATE_SIGNATURE_INVALID"})");
}

TEST_F(UpdateCommandsTest, BadArgumentsStartNothingAndOtherCallsPassOn) {
  const std::vector<nlohmann::json> bad{
      {{"onEvent", "__CHANNEL__:1"}},
      {{"rid", "7"}, {"onEvent", "__CHANNEL__:1"}},
      {{"rid", 7u}},
      {{"rid", 7u}, {"onEvent", "channel"}},
  };
  for (const auto& args : bad) {
    commands.handle(call("plugin:updater|download_and_install", args), replies.responder());
  }
  for (const auto& reply : replies.wait_for(bad.size())) EXPECT_FALSE(reply.resolved) << reply.text;
  EXPECT_EQ(updates.installed_rid, 0u);

  commands.handle(call("get_bootstrap"), replies.responder());
  commands.handle(call("plugin:updater|install"), replies.responder());
  EXPECT_EQ(next.names, (std::vector<std::string>{"get_bootstrap", "plugin:updater|install"}));
}

}  // namespace
}  // namespace tovanel
