// Rotation state, rendered-image and monitor-cache rows, and local path comparison.
#include "storage/db/wallpaper_records.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/db_fixture.hpp"

namespace tovanel {
namespace {

using testing::DbFixture;

TEST(RotationStateRecord, UpsertPerUserAndDevice) {
  DbFixture f;
  EXPECT_EQ(fetch_rotation_state(f.database, f.db_folder(), "u", "d1").value(), std::nullopt);
  ASSERT_TRUE(save_rotation_state(f.database, f.db_folder(), "u", "d1", "p1", "m1", 3));
  ASSERT_TRUE(save_rotation_state(f.database, f.db_folder(), "u", "d1", "p2", "m2", 4));
  ASSERT_TRUE(save_rotation_state(f.database, f.db_folder(), "u", "d2", "p3", "m3", 5));
  EXPECT_EQ(fetch_rotation_state(f.database, f.db_folder(), "u", "d1").value(),
            (RotationState{"p2", "m2", 4}));
  EXPECT_EQ(fetch_rotation_state(f.database, f.db_folder(), "u", "d2").value(),
            (RotationState{"p3", "m3", 5}));
  EXPECT_EQ(f.query_int("SELECT count(*) FROM wallpaper_rotation_state"), 2);

  f.exec("UPDATE wallpaper_rotation_state SET next_index = -7 WHERE device_id = 'd2'");
  EXPECT_EQ(fetch_rotation_state(f.database, f.db_folder(), "u", "d2").value()->next_index, 0u);
  f.exec("UPDATE wallpaper_rotation_state SET monitor_signature = X'00' WHERE device_id = 'd2'");
  EXPECT_FALSE(fetch_rotation_state(f.database, f.db_folder(), "u", "d2"));
}

std::string rendered_row(std::string_view user, std::string_view device, std::string_view name,
                         int monitor_order, int cycle, std::string_view photo) {
  return fmt::format(
      "('{}', '{}', 'path-{}', '{}', {}, 1920, 1080, 'k', 'pool', 'mons', '{}', {}, '/r/{}.jpg', "
      "'shuffle', 0.5, 1, 0.25, 0.125, 2, 0, 'then')",
      user, device, name, name, monitor_order, photo, cycle, photo);
}

TEST(RenderedImageRecords, CycleOrderThenMonitorOrderThenName) {
  DbFixture f;
  f.exec("INSERT INTO wallpaper_rendered_images VALUES " + rendered_row("u", "d", "A", 0, 1, "p1") +
         "," + rendered_row("u", "d", "B", 1, 0, "p2") + "," +
         rendered_row("u", "d", "D", 0, 0, "p3") + "," + rendered_row("u", "d", "C", 0, 0, "p4") +
         "," + rendered_row("v", "d", "E", 0, 0, "p5") + "," +
         rendered_row("u", "e", "F", 0, 0, "p6"));
  auto rows = fetch_rendered_images(f.database, f.db_folder(), "u", "d");
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::string> names;
  for (const auto& row : *rows) names.push_back(row.monitor_name);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "D", "B", "A"}));

  const RenderedImageRow expected{"path-C", "C",   0,    1920,        1080,      "k", "pool",
                                  "mons",   "p4",  0,    "/r/p4.jpg", "shuffle", 0.5, 1.0,
                                  0.25,     0.125, true, false,       "then"};
  EXPECT_EQ(rows->front(), expected);

  f.exec("UPDATE wallpaper_rendered_images SET monitor_order = 'first' WHERE monitor_name = 'A'");
  auto broken = fetch_rendered_images(f.database, f.db_folder(), "u", "d");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("monitor_order"), std::string::npos) << broken.error();
}

TEST(MonitorCacheRecords, ColumnConversions) {
  struct Case {
    std::string name;
    std::string width_sql, score_sql, reused_sql;
    bool reads;
    std::uint32_t width;
    double score;
    bool reused;
  };
  const std::vector<Case> cases{
      {"plain values", "1920", "0.75", "0", true, 1920, 0.75, false},
      {"integer score, any non-zero truth", "1920", "3", "5", true, 1920, 3.0, true},
      {"width beyond 32 bits keeps the low bits", "4294967301", "0", "1", true, 5, 0, true},
      {"text width", "'wide'", "0", "0", false, 0, 0, false},
      {"text score", "1920", "'high'", "0", false, 0, 0, false},
      {"real truth", "1920", "0", "0.5", false, 0, 0, false},
  };
  DbFixture f;
  auto connection = f.connect();
  for (const auto& c : cases) {
    auto row = connection.prepare(fmt::format(
        "SELECT 'dev', 'Mon', 2, {}, 1080, 'k', 'pool', 'p', 'latest', {}, 1.5, 2.5, 3.5, {}, 0, "
        "'then'",
        c.width_sql, c.score_sql, c.reused_sql));
    ASSERT_TRUE(row && row->step().value_or(false)) << c.name;
    auto read = read_monitor_cache_row(*row);
    ASSERT_EQ(read.has_value(), c.reads) << c.name;
    if (!c.reads) continue;
    EXPECT_EQ(read->width, c.width) << c.name;
    EXPECT_EQ(read->score, c.score) << c.name;
    EXPECT_EQ(read->is_reused, c.reused) << c.name;
    EXPECT_EQ(read->monitor_order, 2u);
    EXPECT_EQ(read->orientation_score, 3.5);
    EXPECT_EQ(read->updated_at, "then");
  }
}

TEST(LocalPathCompare, OnlySlashesAndAsciiCaseAreFolded) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases{
      {R"(C:\Users\Me\Pictures\A.JPG)", "c:/users/me/pictures/a.jpg", true},
      {"/home/me/Pictures", "/home/me/Pictures/", false},
      {"/home/me/Ä.jpg", "/home/me/ä.jpg", false},
      {"/a//b", "/a/b", false},
      {"/a/./b", "/a/b", false},
      {" /a", "/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_local_path(c.a, c.b), c.same) << c.a << " | " << c.b;
  EXPECT_EQ(normalize_path_for_compare(R"(D:\Fotos\Ä\IMG.png)"), "d:/fotos/Ä/img.png");
}

}  // namespace
}  // namespace tovanel
