// The lock-screen pictures of GNOME and MATE under GLib's in-memory settings
// backend, with the system's schemas and with none.
#include "platform/desktop/lock_screen_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

class LockScreenSettingsTest : public ::testing::Test {
 protected:
  // Before the first GSettings call of the process: GLib picks its backend once.
  void SetUp() override {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    testing::write_solid_png(original_, 8, 8, {1, 2, 3});
  }
  std::vector<fs::path> copies() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_.path() / "desktop")) {
      found.push_back(entry.path());
    }
    return found;
  }
  testing::TempDir folder_;
  const fs::path original_ = folder_.path() / "render.png";
};

TEST_F(LockScreenSettingsTest, EachChangeNamesANewCopyAndRemovesTheOldOne) {
  GSettingsWriter settings;
  SettingsLockScreen lock_screen(settings, folder_.path() / "desktop");
  // What the copies were called before they got a name each.
  fs::create_directories(folder_.path() / "desktop");
  testing::write_solid_png(folder_.path() / "desktop" / "lock-screen.png", 4, 4, {0, 0, 0});

  std::vector<std::string> named;
  for (int change = 0; change < 3; ++change) {
    ASSERT_TRUE(lock_screen.set_image(original_));
    const auto shown = copies();
    ASSERT_EQ(shown.size(), 1u) << change;
    const fs::path copy = shown.front();
    EXPECT_TRUE(copy.filename().string().starts_with("lock-screen-")) << copy;
    EXPECT_EQ(copy.extension(), ".png");
    EXPECT_EQ(testing::read_file(copy), testing::read_file(original_));
    EXPECT_EQ(settings.get_string(kGnomeScreensaverSchema, "picture-uri"),
              "file://" + copy.string());
    EXPECT_EQ(settings.get_string(kMateScreensaverSchema, "picture-filename"), copy.string());
    named.push_back(copy.string());
  }
  // A lock screen watching the key hears of every change.
  EXPECT_NE(named[0], named[1]);
  EXPECT_NE(named[1], named[2]);

  // The copy outlives the rendered picture it was made from.
  fs::remove(original_);
  EXPECT_TRUE(fs::exists(named.back()));
}

TEST_F(LockScreenSettingsTest, WithoutTheSchemasNothingIsCopiedAndNothingAborts) {
  const GSettingsWriter none(folder_.path() / "no-schemas");
  SettingsLockScreen lock_screen(none, folder_.path() / "desktop");
  const auto set = lock_screen.set_image(original_);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message, "failed to set lock screen image");
  EXPECT_FALSE(fs::exists(folder_.path() / "desktop"));
}

TEST_F(LockScreenSettingsTest, APictureThatCannotBeCopiedKeepsTheOneShown) {
  GSettingsWriter settings;
  SettingsLockScreen lock_screen(settings, folder_.path() / "desktop");
  ASSERT_TRUE(lock_screen.set_image(original_));
  const auto uri = settings.get_string(kGnomeScreensaverSchema, "picture-uri");
  const auto before = copies();

  // A folder cannot be read as a file.
  const auto copied = lock_screen.set_image(folder_.path());
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message, "failed to open lock screen image file");
  EXPECT_EQ(settings.get_string(kGnomeScreensaverSchema, "picture-uri"), uri);
  EXPECT_EQ(copies(), before);
}

}  // namespace
}  // namespace tovanel
