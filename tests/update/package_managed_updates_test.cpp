// A copy the package manager installed, as the page reaches its updater: the check
// names the package manager, and no download starts whatever the page sends.
#include "update/package_managed_updates.hpp"

#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"

namespace tovanel {
namespace {

TEST(PackageManagedUpdates, CheckNamesThePackageManagerAndNothingDownloads) {
  testing::TestApp app;
  WindowConfig main;
  main.label = "main";
  app.shell.add_window(main);
  PackageManagedUpdates updates;
  AppContext context = app.context_with({.updater = &updates});
  Dispatcher dispatcher{context, command_table()};

  const auto check =
      testing::call_once(dispatcher, {"plugin:updater|check", nlohmann::json::object(), "main"});
  EXPECT_TRUE(check.resolved);
  EXPECT_EQ(nlohmann::json::parse(check.text), (nlohmann::json{{"packageManaged", true}}));

  const auto install = testing::call_once(
      dispatcher,
      {"plugin:updater|download_and_install", {{"rid", 1u}, {"onEvent", "__CHANNEL__:9"}}, "main"});
  EXPECT_FALSE(install.resolved);
  EXPECT_EQ(nlohmann::json::parse(install.text),
            (nlohmann::json{{"code", "UPDATE_DOWNLOAD_FAILED"},
                            {"params", {{"error", "updates come from your package manager"}}}}));
  EXPECT_TRUE(app.shell.log().empty()) << "no progress reached the page";
}

}  // namespace
}  // namespace tovanel
