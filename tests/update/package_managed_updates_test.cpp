// A copy the package manager installed, as the page reaches its updater: the check
// names the package manager, and no download starts whatever the page sends.
#include "update/package_managed_updates.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/update_commands.hpp"
#include "fakes/recording_shell.hpp"
#include "fakes/reply_log.hpp"

namespace tovanel {
namespace {

class Unreached final : public CommandHandler {
 public:
  void handle(CommandCall call, ResponderPtr responder) override {
    ADD_FAILURE() << call.name << " was passed on";
    responder->reject("unreached");
  }
};

TEST(PackageManagedUpdates, CheckNamesThePackageManagerAndNothingDownloads) {
  testing::RecordingShell shell;
  WindowConfig main;
  main.label = "main";
  shell.add_window(main);
  PackageManagedUpdates updates;
  Unreached next;
  WorkerPool pool;
  UpdateCommands commands(next, updates, pool, shell);
  testing::ReplyLog replies;

  commands.handle({"plugin:updater|check", nlohmann::json::object(), "main"},
                  replies.responder("check"));
  commands.handle(
      {"plugin:updater|download_and_install", {{"rid", 1u}, {"onEvent", "__CHANNEL__:9"}}, "main"},
      replies.responder("install"));
  std::map<std::string, testing::ReplyLog::Reply> answers;
  for (auto& reply : replies.wait_for(2)) answers[reply.tag] = reply;

  EXPECT_TRUE(answers["check"].resolved);
  EXPECT_EQ(nlohmann::json::parse(answers["check"].text),
            (nlohmann::json{{"packageManaged", true}}));
  EXPECT_FALSE(answers["install"].resolved);
  EXPECT_EQ(nlohmann::json::parse(answers["install"].text),
            (nlohmann::json{{"code", "UPDATE_DOWNLOAD_FAILED"},
                            {"params", {{"error", "updates come from your package manager"}}}}));
  EXPECT_TRUE(shell.log().empty()) << "no progress reached the page";
}

}  // namespace
}  // namespace tovanel
