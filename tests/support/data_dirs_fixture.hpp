#pragma once
// Data folders under a fresh temporary folder, found through APPDATA as the
// program finds them, and an HTTP client with the default settings: the
// set-up of the tests that fetch from a store into those folders.
#include <filesystem>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "common/environment.hpp"
#include "common/http_client.hpp"
#include "platform/package_identity.hpp"
#include "storage/data_dirs.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

// Each data folder right under `root`, under its usual name.
inline AppDataDirs data_dirs_under(const std::filesystem::path& root) {
  return {root, root / "db", root / "users", root / "wallpaper", root / "logs"};
}

class DataDirsAndClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MapEnvironment env({{"APPDATA", base_.path().string()}});
    auto dirs = app_data_dirs(env, UnpackagedIdentity{});
    ASSERT_TRUE(dirs);
    dirs_ = *dirs;
    auto client = HttpClient::create({});
    ASSERT_TRUE(client);
    client_.emplace(std::move(*client));
  }

  TempDir base_;
  AppDataDirs dirs_;
  std::optional<HttpClient> client_;
};

}  // namespace tovanel::testing
