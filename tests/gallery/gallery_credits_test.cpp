// The credit file, the progress payload and the scripted chance of a gallery
// download.
#include "gallery/gallery_credits.hpp"

#include <gtest/gtest.h>

#include "fakes/scripted_gallery_random.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using testing::ScriptedGalleryRandom;

// The second record has only a URL, which brings out the defaults: creator "Unknown", license
// "cc0", and the picture's own URL in place of the missing page. The numbers follow the order of
// the records, starting at 001.
TEST(GalleryCredits, ListsEachSavedPictureWithTheDefaults) {
  const std::vector<OpenverseImage> credits{
      {.url = "https://img.example/a.jpg",
       .filetype = "jpg",
       .license = "by",
       .creator = "Ana",
       .foreign_landing_url = "https://page.example/a"},
      {.url = "https://img.example/b.jpg"},
  };
  const std::string expected =
      "Category: \U0001F3D4 nature\n"
      "\n"
      "Images searched and downloaded from Openverse (https://openverse.org), filtered to the "
      "CC0 license.\n"
      "CC0 1.0 (https://creativecommons.org/publicdomain/zero/1.0/): no rights reserved \u2014 "
      "free for any use, attribution NOT required.\n"
      "Creator credits below are optional courtesy attribution.\n"
      "\n"
      "nature_001 \u2014 Ana (license: by) \u2014 https://page.example/a\n"
      "nature_002 \u2014 Unknown (license: cc0) \u2014 https://img.example/b.jpg\n";
  EXPECT_EQ(gallery_attribution_text("nature", "\U0001F3D4", credits), expected);

  testing::TempDir dir;
  // An older credit file is already there, so the write must replace it whole; appended text would
  // break the comparison below.
  testing::write_file(dir.path() / "ATTRIBUTION.txt", "an earlier run's credits");
  ASSERT_TRUE(write_gallery_attribution(dir.path(), "nature", "\U0001F3D4", credits));
  EXPECT_EQ(testing::read_file(dir.path() / "ATTRIBUTION.txt"), expected);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "no temporary file stays behind";
  // The writer does not create the picture folder: a missing one makes it fail.
  EXPECT_FALSE(write_gallery_attribution(dir.path() / "missing", "nature", "x", credits));
}

// Three digits are a minimum, not a limit: 1 becomes 001 and 10 becomes 010, while 1234 keeps all
// four digits and is not cut.
TEST(GalleryCredits, NumbersHaveAtLeastThreeDigits) {
  EXPECT_EQ(gallery_numbered_name("nature", 1), "nature_001");
  EXPECT_EQ(gallery_numbered_name("nature", 10), "nature_010");
  EXPECT_EQ(gallery_numbered_name("cats", 1234), "cats_1234");
}

TEST(GalleryCredits, TheProgressPayloadKeepsItsKeyOrder) {
  // The payload is compared as text because parsing it into nlohmann::json would sort the keys and
  // hide a changed order.
  EXPECT_EQ(gallery_progress_json({.done = 3,
                                   .total = 30,
                                   .category_id = "nature",
                                   .category_emoji = "\U0001F3D4",
                                   .filename = "nature_004.jpg",
                                   .status = "failed",
                                   .failed_count = 1}),
            "{\"done\":3,\"total\":30,\"categoryId\":\"nature\",\"categoryEmoji\":\"\U0001F3D4\","
            "\"filename\":\"nature_004.jpg\",\"status\":\"failed\",\"failedCount\":1}");
}

std::vector<std::string> urls(const std::vector<OpenverseImage>& images) {
  std::vector<std::string> out;
  for (const auto& image : images) out.push_back(image.url);
  return out;
}

TEST(GalleryRandomness, PagesAndTheShuffleDrawAsScripted) {
  ScriptedGalleryRandom pages({7});
  EXPECT_EQ(draw_gallery_page(pages), 7u);
  // The page is drawn once, from 1 to 10 with both ends included. The fake records each range it
  // is asked for, so a changed limit shows up here even though the scripted 7 would still fit.
  EXPECT_EQ(pages.asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 10}}));

  struct Case {
    std::deque<std::uint32_t> draws;
    std::vector<std::string> order;
  };
  // Each draw names the position to swap with, working from the last record down. For {1, 0, 1},
  // abcd becomes adcb after swapping 3 with 1, then cdab after swapping 2 with 0, and the last
  // draw swaps 1 with itself. For {0, 0, 0} the steps are dbca, cbda and bcda.
  const std::vector<Case> cases{
      {{3, 2, 1}, {"a", "b", "c", "d"}},  // every position keeps its record
      {{0, 0, 0}, {"b", "c", "d", "a"}},
      {{1, 0, 1}, {"c", "d", "a", "b"}},
  };
  for (const auto& c : cases) {
    std::vector<OpenverseImage> results{{.url = "a"}, {.url = "b"}, {.url = "c"}, {.url = "d"}};
    ScriptedGalleryRandom random(c.draws);
    shuffle_gallery_results(results, random);
    EXPECT_EQ(urls(results), c.order);
    // The upper end shrinks by one per step and includes the current position, so a record may
    // stay where it is. Position 0 needs no draw, which leaves three draws for four records.
    EXPECT_EQ(random.asked,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}, {0, 2}, {0, 1}}));
  }
  std::vector<OpenverseImage> one{{.url = "a"}};
  // A single record has nothing to swap with, so no number may be drawn.
  ScriptedGalleryRandom none;
  shuffle_gallery_results(one, none);
  EXPECT_TRUE(none.asked.empty());

  // Real random numbers cannot be compared with fixed values, so only the limits are checked, over
  // many draws.
  SystemGalleryRandom system;
  for (int i = 0; i < 200; ++i) {
    const auto page = draw_gallery_page(system);
    EXPECT_GE(page, 1u);
    EXPECT_LE(page, 10u);
  }
}

}  // namespace
}  // namespace tovanel
