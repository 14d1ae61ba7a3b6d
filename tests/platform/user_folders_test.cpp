// The pictures folder as the desktop's user-dirs setting names it, read by the
// real xdg-user-dir.
#include "platform/user_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

TEST(UserFolders, ThePicturesFolderIsTheUserDirsSettingElseHomePictures) {
  const struct {
    const char* name;
    // The user-dirs.dirs line; none writes no file.
    std::optional<std::string> setting;
    bool with_tool;
    // Below the home folder; none: the home folder itself names nothing.
    std::string expected;
  } cases[] = {
      {"a setting of its own", R"(XDG_PICTURES_DIR="$HOME/Bilder")", true, "Bilder"},
      {"an absolute setting", R"(XDG_PICTURES_DIR="<home>/Fotos/2024")", true, "Fotos/2024"},
      {"no setting file", std::nullopt, true, "Pictures"},
      // The tool answers the home folder when no pictures folder is set.
      {"the setting is the home folder", R"(XDG_PICTURES_DIR="$HOME/")", true, "Pictures"},
      {"no tool on the path", R"(XDG_PICTURES_DIR="$HOME/Bilder")", false, "Pictures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir home;
    const fs::path config = home.path() / "config";
    fs::create_directories(config);
    if (c.setting) {
      std::string line = *c.setting;
      if (const auto at = line.find("<home>"); at != std::string::npos) {
        line.replace(at, 6, home.path().string());
      }
      testing::write_file(config / "user-dirs.dirs", line + "\n");
    }
    MapEnvironment env;
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", config.string());
    env.set("PATH", c.with_tool ? "/usr/bin:/bin" : (home.path() / "empty").string());
    EXPECT_EQ(user_pictures_folder(env), home.path() / c.expected);
  }
}

TEST(UserFolders, WithoutAHomeFolderThereIsNoPicturesFolder) {
  MapEnvironment env;
  env.set("PATH", "/usr/bin:/bin");
  EXPECT_EQ(user_pictures_folder(env), std::nullopt);
  env.set("HOME", "");
  EXPECT_EQ(user_pictures_folder(env), std::nullopt);
}

}  // namespace
}  // namespace tovanel
