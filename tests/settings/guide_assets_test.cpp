/*
 * Checks how a guide picture's path is chosen from a language, a format and up to two root
 * folders. Temporary folders hold a few chosen pictures, so each expected path shows which
 * fallback was taken: the resource folder, the development folder, English or webp. The last test
 * looks for the real pictures in the source tree.
 */
#include "settings/guide_assets.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

TEST(GuideAssetPath, LanguageFormatAndFolderFallbacks) {
  testing::TempDir resources;
  testing::TempDir development;
  fs::create_directories(resources.path() / "assets/images");
  fs::create_directories(development.path() / "assets/images");
  testing::write_file(resources.path() / "assets/images/quickstart_ko.webp", "w");
  testing::write_file(development.path() / "assets/images/quickstart_ja.png", "p");
  fs::create_directory(resources.path() / "assets/images/quickstart_en.webp");  // a folder counts

  // "gif" falls back to webp and "fr" to English. The Japanese png exists only in the development
  // folder, so finding it shows that this folder is searched too.
  const struct {
    const char* lang;
    const char* fmt;
    std::string expected;
  } cases[] = {
      {"ko", "webp", (resources.path() / "assets/images/quickstart_ko.webp").string()},
      {"ko", "gif", (resources.path() / "assets/images/quickstart_ko.webp").string()},
      {"ja", "png", (development.path() / "assets/images/quickstart_ja.png").string()},
      {"fr", "webp", (resources.path() / "assets/images/quickstart_en.webp").string()},
      {"EN", "", (resources.path() / "assets/images/quickstart_en.webp").string()},
  };
  for (const auto& c : cases) {
    auto found = guide_asset_path(c.lang, c.fmt, resources.path(), development.path());
    ASSERT_TRUE(found) << c.lang << c.fmt;
    EXPECT_EQ(*found, c.expected);
  }
  // The error names what was looked for after the fallbacks: "fr" with "PNG" is reported as "en"
  // with "webp", while "zh" with "png" stays as asked.
  const struct {
    const char* lang;
    const char* fmt;
    const char* json;
  } missing[] = {
      {"zh", "png", R"({"code":"GUIDE_ASSET_NOT_FOUND","params":{"fmt":"png","lang":"zh"}})"},
      {"fr", "PNG", R"({"code":"GUIDE_ASSET_NOT_FOUND","params":{"fmt":"webp","lang":"en"}})"},
  };
  for (const auto& c : missing) {
    // Without the English entry the last fallback has nothing to find. The second round removes
    // nothing, which remove_all accepts.
    fs::remove_all(resources.path() / "assets/images/quickstart_en.webp");
    auto found = guide_asset_path(c.lang, c.fmt, resources.path(), std::nullopt);
    ASSERT_FALSE(found);
    EXPECT_EQ(command_error_to_json(found.error()), c.json);
  }
}

TEST(GuideAssetPath, ShippedPicturesAreFoundInTheSourceTree) {
  for (const char* lang : {"en", "ko", "ja", "zh"}) {
    for (const char* fmt : {"png", "webp"}) {
      EXPECT_TRUE(guide_asset_path(lang, fmt, std::nullopt, fs::path(TOVANEL_SOURCE_DIR)))
          << lang << fmt;
    }
  }
}

}  // namespace
}  // namespace tovanel
