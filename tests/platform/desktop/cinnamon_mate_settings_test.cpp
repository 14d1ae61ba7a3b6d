// Cinnamon's and MATE's background keys under GLib's in-memory settings
// backend, with the system's schemas and with none.
#include "platform/desktop/cinnamon_mate_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

struct DesktopCase {
  const char* name;
  std::string_view schema;
  const char* picture_key;
  std::function<std::unique_ptr<SpannedPictureSetting>(const GSettingsWriter&)> make;
  // What the picture key holds for "/pictures/screen one.png".
  const char* expected;
};

const DesktopCase kDesktops[] = {
    {"Cinnamon", kCinnamonBackgroundSchema, "picture-uri",
     [](const GSettingsWriter& s) { return std::make_unique<CinnamonBackgroundSetting>(s); },
     "file:///pictures/screen%20one.png"},
    {"MATE", kMateBackgroundSchema, "picture-filename",
     [](const GSettingsWriter& s) { return std::make_unique<MateBackgroundSetting>(s); },
     "/pictures/screen one.png"},
};

class CinnamonMateSettingsTest : public ::testing::Test {
 protected:
  // Before the first GSettings call of the process: GLib picks its backend once.
  void SetUp() override { ::setenv("GSETTINGS_BACKEND", "memory", 1); }
  testing::TempDir folder_;
};

TEST_F(CinnamonMateSettingsTest, TheDesktopShowsTheComposedPictureSpanned) {
  const GSettingsWriter settings;
  for (const auto& desktop : kDesktops) {
    if (!settings.has_schema(desktop.schema)) {
      ADD_FAILURE() << desktop.name << ": schema " << desktop.schema << " is not installed";
      continue;
    }
    auto setting = desktop.make(settings);
    EXPECT_TRUE(setting->available()) << desktop.name;
    ASSERT_TRUE(setting->show("/pictures/screen one.png")) << desktop.name;
    EXPECT_EQ(settings.get_string(desktop.schema, desktop.picture_key), desktop.expected)
        << desktop.name;
    EXPECT_EQ(settings.get_string(desktop.schema, "picture-options"), "spanned") << desktop.name;
    // A relative path names no file the desktop could find.
    EXPECT_FALSE(setting->show("screen two.png")) << desktop.name;
    EXPECT_EQ(settings.get_string(desktop.schema, desktop.picture_key), desktop.expected)
        << desktop.name;
  }
}

TEST_F(CinnamonMateSettingsTest, WithoutTheSchemaTheWriteIsAnErrorAndNothingAborts) {
  const GSettingsWriter none(folder_.path() / "no-schemas");
  for (const auto& desktop : kDesktops) {
    auto setting = desktop.make(none);
    EXPECT_FALSE(setting->available()) << desktop.name;
    const auto shown = setting->show("/pictures/screen one.png");
    ASSERT_FALSE(shown) << desktop.name;
    EXPECT_EQ(shown.error().message, "no GSettings schemas are installed") << desktop.name;
  }
}

}  // namespace
}  // namespace tovanel
