// The gallery's folder rules: which categories a request names, where each
// category's folder is, and which folders hold gallery images.
#include "gallery/gallery_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/app_with_data.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

GalleryCategory category(std::string id, std::string emoji = "E") {
  GalleryCategory c;
  c.id = std::move(id);
  c.emoji = std::move(emoji);
  return c;
}

TEST(SelectGalleryCategories, KeepsRequestOrderRepeatsAndSkipsUnknownIds) {
  const std::vector<GalleryCategory> manifest = {category("nature", "1"), category("space", "2"),
                                                 category("nature", "3")};
  const std::vector<std::string> ids = {"space", "Nature", "nature", "", "space", "nature "};
  std::vector<std::string> picked;
  for (const auto& c : select_gallery_categories(ids, manifest)) picked.push_back(c.id + c.emoji);
  // The first of two categories with one id wins; ids match byte for byte.
  EXPECT_EQ(picked, (std::vector<std::string>{"space2", "nature1", "space2"}));
  EXPECT_TRUE(select_gallery_categories({}, manifest).empty());
}

TEST(SanitizeAsciiName, ReplacesEachCharacterOutsideTheKeptSetByOneUnderscore) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"nature", "nature"},
      {"A-z.0_9", "A-z.0_9"},
      {"a b/c\\d:e", "a_b_c_d_e"},
      {"\xc3\xa9t\xc3\xa9", "_t_"},        // two-byte characters
      {"\xf0\x9f\x8f\x94 sky", "__sky"},   // a four-byte emoji and a blank
      {"\xe2\x98\x81\xef\xb8\x8f", "__"},  // a character and its variation selector
      {"a\xff"
       "b",
       "a_b"},  // an ill-formed byte
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_ascii_name(c.in), c.out) << c.in;
}

struct GalleryFolders : ::testing::Test {
  testing::TempDir dir;
  std::string root() const { return (dir.path() / "Tovanel Gallery").string(); }
  void file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    testing::write_file(path, "x");
  }
};

TEST_F(GalleryFolders, TheRootIsTheChosenFolderJoinedWithTheGalleryName) {
  EXPECT_EQ(gallery_root("/home/u/Pictures"), "/home/u/Pictures/Tovanel Gallery");
  EXPECT_EQ(gallery_root("/home/u/Pictures/"), "/home/u/Pictures/Tovanel Gallery");
  // A gallery an earlier version made keeps being found while no new one exists.
  const std::string chosen = dir.path().string();
  fs::create_directories(dir.path() / "Myrtel Gallery");
  EXPECT_EQ(gallery_root(chosen), chosen + "/Myrtel Gallery");
  fs::create_directories(root());
  EXPECT_EQ(gallery_root(chosen), root());
}

TEST_F(GalleryFolders, TheCategoryFolderIsTheSafeIdOrTheOlderEmojiFolder) {
  const std::string nature_emoji = "\xf0\x9f\x8f\x94";
  const auto folder = [&](const GalleryCategory& c) { return gallery_category_folder(root(), c); };
  const std::string legacy = root() + "/" + nature_emoji + " nature";

  // Neither exists: the primary folder, not made yet.
  EXPECT_EQ(folder(category("nature", nature_emoji)), root() + "/nature");
  EXPECT_FALSE(fs::exists(root()));

  fs::create_directories(legacy);
  EXPECT_EQ(folder(category("nature", nature_emoji)), legacy);
  // Any entry under the primary name wins over the older folder, a file too.
  file(root() + "/nature");
  EXPECT_EQ(folder(category("nature", nature_emoji)), root() + "/nature");

  const struct {
    const char* id;
    const char* name;
  } names[] = {
      {"_sky_", "sky"},
      {"__", "gallery"},
      {"\xe2\x98\x81\xef\xb8\x8f", "gallery"},  // only characters outside the kept set
      {"", "gallery"},
      {"a b", "a_b"},
      {"_.x_", ".x"},
  };
  for (const auto& n : names) {
    EXPECT_EQ(folder(category(n.id, "")), root() + "/" + n.name) << n.id;
  }
}

TEST_F(GalleryFolders, OnlyImageFilesDirectlyInTheFolderCount) {
  const fs::path folder = dir.path() / "f";
  fs::create_directories(folder);
  const auto has = [&] { return folder_has_gallery_images(folder.string()); };
  const struct {
    const char* name;
    bool counts;
  } files[] = {
      {"a.jpg", true},
      {"a.JPEG", true},
      {"a.Png", true},
      {"a.webp", true},
      {"a.heic", false},
      {"a.gif", false},
      {".jpg", false},
      {"jpg", false},
      {"a.jpg.txt", false},
      {"a.\xff"
       "jpg",
       false},
  };
  for (const auto& f : files) {
    testing::write_file(folder / f.name, "x");
    EXPECT_EQ(has(), f.counts) << f.name;
    fs::remove(folder / f.name);
  }
  // Not below it, not a folder named like an image, not a broken link.
  file(folder / "sub" / "b.jpg");
  fs::create_directories(folder / "dir.jpg");
  fs::create_symlink(dir.path() / "missing.png", folder / "broken.png");
  EXPECT_FALSE(has());
  // A link to an image file counts.
  file(dir.path() / "elsewhere.bin");
  fs::create_symlink(dir.path() / "elsewhere.bin", folder / "linked.webp");
  EXPECT_TRUE(has());

  EXPECT_FALSE(folder_has_gallery_images((dir.path() / "missing").string()));
  EXPECT_FALSE(folder_has_gallery_images((folder / "linked.webp").string()));
}

TEST(ReadStatePayload, CopiesTheStateOrReportsAFailedLock) {
  testing::AppWithData fixture;
  fixture.load_account("user-1");
  const auto copy = read_state_payload(fixture.app.state);
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, fixture.state());

  fixture.poison_state_lock();
  const auto refused = read_state_payload(fixture.app.state);
  ASSERT_FALSE(refused);
  EXPECT_EQ(command_error_to_json(refused.error()), R"({"code":"STATE_LOCK_FAILED"})");
}

}  // namespace
}  // namespace tovanel
