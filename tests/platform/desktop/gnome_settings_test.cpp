// GNOME's background keys under GLib's in-memory settings
// backend, with the system's schemas and with none.
#include "platform/desktop/gnome_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// The memory backend keeps these tests away from the user's real desktop settings. Its values live
// as long as the process, so a test has to set the starting value it relies on.
class GnomeSettingsTest : public ::testing::Test {
 protected:
  // Before the first GSettings call of the process: GLib picks its backend once.
  void SetUp() override { ::setenv("GSETTINGS_BACKEND", "memory", 1); }
  testing::TempDir folder_;
};

TEST_F(GnomeSettingsTest, WithoutTheSchemasEveryWriteIsAnErrorAndNothingAborts) {
  // The folder is never created, so the writer finds no schemas in it. GLib ends the process when
  // settings are opened for a schema that is not installed, so the lookup has to come before the
  // opening.
  const GSettingsWriter none(folder_.path() / "no-schemas");
  const fs::path original = folder_.path() / "render.png";
  testing::write_solid_png(original, 8, 8, {1, 2, 3});
  GnomeBackgroundSetting background(none);
  EXPECT_FALSE(background.available());
  EXPECT_FALSE(background.show(original));
  // Reading gives no value instead of an error or an empty string.
  EXPECT_EQ(none.get_string(kGnomeBackgroundSchema, "picture-uri"), std::nullopt);
}

TEST_F(GnomeSettingsTest, AKeyThatCannotBeWrittenSetsNoneOfTheKeys) {
  GSettingsWriter settings;
  // A known starting value that none of the cases below asks for, so a write that slips through is
  // visible.
  ASSERT_TRUE(settings.set_strings(kGnomeBackgroundSchema, {{"picture-options", "zoom"}}));
  // Where a case has two keys, the valid one stands first. A writer that checked and set them one
  // at a time would already have stored "spanned" before reaching the bad key.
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
    // Reads GNOME's schema even for the missing one, which has no keys of its own to look at.
    EXPECT_EQ(settings.get_string(kGnomeBackgroundSchema, "picture-options"), "zoom") << c.name;
  }
}

}  // namespace
}  // namespace tovanel
