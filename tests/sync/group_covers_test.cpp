// Cover files as data: addresses, and the cover log line.
#include "sync/group_covers.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Checks two helpers on real files in a temporary folder: hydrate_cover_data_urls, which turns the
// file behind local_cover_path into a base64 data address on the same group, and
// append_group_cover_log, which adds one stamped line to the cover log. Groups are changed in
// place, and one whose file cannot be used keeps the address it had.
GroupSummary group_with_cover(std::optional<std::string> path) {
  GroupSummary group;
  group.group_id = "g1";
  group.local_cover_path = std::move(path);
  return group;
}

TEST(CoverDataUrls, ReadableSmallFilesBecomeDataAddresses) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> url;
  };
  // The type follows the extension, whatever its case, and falls back to JPEG for an unlisted or
  // absent one. The contents cover the base64 padding: three bytes need none, two end in "=", one
  // in "==", and an empty file still gives the bare prefix.
  const std::vector<Case> cases{
      {"cover.PNG", "abc", "data:image/png;base64,YWJj"},
      {"cover.webp", "ab", "data:image/webp;base64,YWI="},
      {"cover.jpeg", "a", "data:image/jpeg;base64,YQ=="},
      {"cover.gif", "", "data:image/jpeg;base64,"},
      {"cover", "abcd", "data:image/jpeg;base64,YWJjZA=="},
  };
  for (const auto& c : cases) {
    testing::write_file(dir.path() / c.name, c.bytes);
    std::vector<GroupSummary> groups{group_with_cover((dir.path() / c.name).string())};
    hydrate_cover_data_urls(groups);
    EXPECT_EQ(groups[0].local_cover_data_url, c.url) << c.name;
  }
}

TEST(CoverDataUrls, MissingAndOversizedFilesKeepWhatTheyHad) {
  TempDir dir;
  const fs::path limit = dir.path() / "limit.jpg";
  const fs::path over = dir.path() / "over.jpg";
  // The limit is inclusive: a file of exactly kMaxCoverDataUrlBytes is converted, and one byte
  // more is refused.
  testing::write_file(limit, std::string(kMaxCoverDataUrlBytes, 'x'));
  testing::write_file(over, std::string(kMaxCoverDataUrlBytes + 1, 'x'));
  std::vector<GroupSummary> groups{
      group_with_cover(limit.string()), group_with_cover(over.string()),
      group_with_cover((dir.path() / "gone.png").string()), group_with_cover(std::nullopt)};
  groups[1].local_cover_data_url = "data:earlier";
  groups[2].local_cover_data_url = "data:earlier";
  hydrate_cover_data_urls(groups);
  ASSERT_TRUE(groups[0].local_cover_data_url);
  // Base64 writes four characters for each started group of three bytes, and adding 2 before
  // dividing rounds up: 4 bytes give (4 + 2) / 3 = 2 groups, so 8 characters.
  EXPECT_EQ(groups[0].local_cover_data_url->size(),
            std::string("data:image/jpeg;base64,").size() + 4 * ((kMaxCoverDataUrlBytes + 2) / 3));
  EXPECT_EQ(groups[1].local_cover_data_url, "data:earlier");
  EXPECT_EQ(groups[2].local_cover_data_url, "data:earlier");
  EXPECT_EQ(groups[3].local_cover_data_url, std::nullopt);
}

TEST(CoverLog, AppendsToItsOwnFileOnly) {
  TempDir logs;
  const FixedClock clock{
      std::chrono::system_clock::time_point(std::chrono::seconds(1'741'323'967))};
  append_group_cover_log(logs.path(), "guest data migration failed: boom", clock);
  EXPECT_EQ(testing::read_file(logs.path() / "group_cover_sync.log"),
            "[2025-03-07T05:06:07+00:00] guest data migration failed: boom\n");
  // A missing folder is not made.
  append_group_cover_log(logs.path() / "missing", "lost", clock);
  EXPECT_FALSE(fs::exists(logs.path() / "missing"));
}

}  // namespace
}  // namespace tovanel
