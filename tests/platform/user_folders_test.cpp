// The pictures folder as the desktop's user-dirs setting names it, read by the
// real xdg-user-dir.
#include "platform/user_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// The environment of a user whose home is `home`, with the user-dirs.dirs
// line `setting` (none writes no file; "<home>" stands for the home folder)
// and xdg-user-dir on the path or not.
MapEnvironment user_with(const fs::path& home, const std::optional<std::string>& setting,
                         bool with_tool, std::string home_text = {}) {
  const fs::path config = home / "config";
  fs::create_directories(config);
  if (setting) {
    std::string line = *setting;
    if (const auto at = line.find("<home>"); at != std::string::npos) {
      line.replace(at, 6, home.string());
    }
    testing::write_file(config / "user-dirs.dirs", line + "\n");
  }
  MapEnvironment env;
  env.set("HOME", home_text.empty() ? home.string() : home_text);
  env.set("XDG_CONFIG_HOME", config.string());
  env.set("PATH", with_tool ? "/usr/bin:/bin" : (home / "empty").string());
  return env;
}

TEST(UserFolders, ThePicturesFolderIsTheUserDirsSettingElseHomePictures) {
  const struct {
    const char* name;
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
    const MapEnvironment env = user_with(home.path(), c.setting, c.with_tool);
    EXPECT_EQ(user_pictures_folder(env), home.path() / c.expected);
  }
}

TEST(UserFolders, FileDialogsOpenInThePicturesFolderWhenItExistsElseAtHome) {
  const struct {
    const char* name;
    std::optional<std::string> setting;
    bool with_tool;
    // Made below the home folder: a folder, or with a "!" at its end a file.
    std::vector<std::string> made;
    // Below the home folder; "" is the home folder itself.
    std::string expected;
  } cases[] = {
      {"a setting of its own", R"(XDG_PICTURES_DIR="$HOME/Bilder")", true, {"Bilder"}, "Bilder"},
      {"an absolute setting",
       R"(XDG_PICTURES_DIR="<home>/Fotos/2024")",
       true,
       {"Fotos/2024"},
       "Fotos/2024"},
      {"a setting whose folder is missing", R"(XDG_PICTURES_DIR="$HOME/Bilder")", true, {}, ""},
      {"a setting that is a file", R"(XDG_PICTURES_DIR="$HOME/Bilder")", true, {"Bilder!"}, ""},
      // The tool answers the home folder then, not $HOME/Pictures.
      {"no setting file", std::nullopt, true, {"Pictures"}, ""},
      {"the setting is the home folder", R"(XDG_PICTURES_DIR="$HOME/")", true, {"Pictures"}, ""},
      {"no tool on the path", R"(XDG_PICTURES_DIR="$HOME/Bilder")", false, {"Bilder"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir home;
    for (const auto& made : c.made) {
      if (made.ends_with('!')) {
        testing::write_file(home.path() / made.substr(0, made.size() - 1), "not a folder");
      } else {
        fs::create_directories(home.path() / made);
      }
    }
    // A home named with a separator at its end is the same folder.
    const MapEnvironment env =
        user_with(home.path(), c.setting, c.with_tool, home.path().string() + "/");
    const fs::path expected = c.expected.empty() ? home.path() : home.path() / c.expected;
    EXPECT_EQ(file_dialog_folder(env), expected);
  }
}

TEST(UserFolders, WithoutAHomeFolderThereIsNoPicturesFolder) {
  MapEnvironment env;
  env.set("PATH", "/usr/bin:/bin");
  EXPECT_EQ(user_pictures_folder(env), std::nullopt);
  env.set("HOME", "");
  EXPECT_EQ(user_pictures_folder(env), std::nullopt);
  EXPECT_EQ(file_dialog_folder(env), std::nullopt);
}

}  // namespace
}  // namespace tovanel
