// GNOME's background and lock-screen keys under GLib's in-memory settings
// backend, with the system's schemas and with none.
#include "platform/desktop/gnome_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

class GnomeSettingsTest : public ::testing::Test {
 protected:
  // Before the first GSettings call of the process: GLib picks its backend once.
  void SetUp() override { ::setenv("GSETTINGS_BACKEND", "memory", 1); }
  testing::TempDir folder_;
};

TEST_F(GnomeSettingsTest, TheLockScreenShowsACopyThatOutlivesTheOriginal) {
  GSettingsWriter settings;
  GnomeLockScreen lock_screen(settings, folder_.path() / "desktop");
  const fs::path original = folder_.path() / "render.png";
  testing::write_solid_png(original, 8, 8, {1, 2, 3});
  ASSERT_TRUE(lock_screen.set_image(original));
  const fs::path copy = folder_.path() / "desktop" / "lock-screen.png";
  EXPECT_EQ(settings.get_string(kGnomeScreensaverSchema, "picture-uri"), "file://" + copy.string());
  EXPECT_EQ(testing::read_file(copy), testing::read_file(original));
  fs::remove(original);
  EXPECT_TRUE(fs::exists(copy));
}

TEST_F(GnomeSettingsTest, WithoutTheSchemasEveryWriteIsAnErrorAndNothingAborts) {
  const GSettingsWriter none(folder_.path() / "no-schemas");
  GnomeLockScreen lock_screen(none, folder_.path() / "desktop");
  const fs::path original = folder_.path() / "render.png";
  testing::write_solid_png(original, 8, 8, {1, 2, 3});
  const auto set = lock_screen.set_image(original);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message, "failed to set lock screen image");
  EXPECT_FALSE(fs::exists(folder_.path() / "desktop"));

  GnomeBackgroundSetting background(none);
  EXPECT_FALSE(background.available());
  EXPECT_FALSE(background.show(original));
  EXPECT_EQ(none.get_string(kGnomeBackgroundSchema, "picture-uri"), std::nullopt);
}

TEST_F(GnomeSettingsTest, AKeyThatCannotBeWrittenSetsNoneOfTheKeys) {
  GSettingsWriter settings;
  ASSERT_TRUE(settings.set_strings(kGnomeBackgroundSchema, {{"picture-options", "zoom"}}));
  const struct {
    const char* name;
    std::string schema;
    std::vector<std::pair<std::string, std::string>> values;
  } cases[] = {
      {"a missing key",
       std::string(kGnomeBackgroundSchema),
       {{"picture-options", "spanned"}, {"no-such-key", "x"}}},
      {"a value outside the key's choices",
       std::string(kGnomeBackgroundSchema),
       {{"picture-options", "sideways"}}},
      {"a key that is not text",
       std::string(kGnomeBackgroundSchema),
       {{"picture-options", "spanned"}, {"show-desktop-icons", "true"}}},
      {"a missing schema", "org.example.not-installed", {{"picture-options", "spanned"}}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(settings.set_strings(c.schema, c.values)) << c.name;
    EXPECT_EQ(settings.get_string(kGnomeBackgroundSchema, "picture-options"), "zoom") << c.name;
  }
}

TEST_F(GnomeSettingsTest, APictureThatCannotBeCopiedIsTheCopysError) {
  GSettingsWriter settings;
  const fs::path before = folder_.path() / "before.png";
  testing::write_solid_png(before, 8, 8, {1, 2, 3});
  GnomeLockScreen lock_screen(settings, folder_.path() / "desktop");
  ASSERT_TRUE(lock_screen.set_image(before));
  const auto uri = settings.get_string(kGnomeScreensaverSchema, "picture-uri");

  // A folder cannot be read as a file.
  const auto copied = lock_screen.set_image(folder_.path());
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message, "failed to open lock screen image file");
  EXPECT_EQ(settings.get_string(kGnomeScreensaverSchema, "picture-uri"), uri);
}

}  // namespace
}  // namespace tovanel
