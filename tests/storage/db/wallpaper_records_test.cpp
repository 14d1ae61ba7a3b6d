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

RenderedImageRow rendered_for(std::string monitor, std::string photo, bool fallback) {
  RenderedImageRow row;
  row.monitor_device_path = "xrandr:" + monitor;
  row.monitor_name = monitor;
  row.monitor_order = 2;
  row.width = 2560;
  row.height = 1440;
  row.group_selection_key = "ignored";
  row.photo_id = std::move(photo);
  row.cycle_order = 99;
  row.rendered_path = "/r/" + row.photo_id + ".jpg";
  row.wallpaper_mode = "safe_cover";
  row.score = 10.24;
  row.aspect_score = 1;
  row.resolution_score = 1.12;
  row.orientation_score = 0.5;
  row.is_fallback = fallback;
  return row;
}

TEST(RenderedImageRecords, SaveReplacesTheDevicesRowsAndRollsBackOnFailure) {
  DbFixture f;
  f.exec("INSERT INTO wallpaper_rendered_images VALUES " +
         rendered_row("u", "d", "Old", 0, 0, "old") + "," +
         rendered_row("u", "e", "Other", 0, 0, "kept"));
  // "b" is the fourth candidate and "a" occurs twice: the last position counts.
  const std::vector<std::string> candidates{"a", "x", "y", "b", "a"};
  ASSERT_TRUE(save_rendered_images(
      f.database, f.db_folder(), "u", "d", "group", "pool", "mons",
      {rendered_for("L", "a", false), rendered_for("L", "b", true), rendered_for("R", "z", false)},
      candidates));
  auto rows = fetch_rendered_images(f.database, f.db_folder(), "u", "d");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].photo_id, "z");
  EXPECT_EQ((*rows)[0].cycle_order, 0u);
  EXPECT_EQ((*rows)[1].photo_id, "b");
  EXPECT_EQ((*rows)[1].cycle_order, 3u);
  EXPECT_TRUE((*rows)[1].is_fallback);
  EXPECT_EQ((*rows)[2].photo_id, "a");
  EXPECT_EQ((*rows)[2].cycle_order, 4u);
  const RenderedImageRow& b = (*rows)[1];
  EXPECT_EQ(b.group_selection_key, "group");
  EXPECT_EQ(b.photo_pool_signature, "pool");
  EXPECT_EQ(b.monitor_signature, "mons");
  EXPECT_EQ(b.monitor_device_path, "xrandr:L");
  EXPECT_EQ(b.monitor_order, 2u);
  EXPECT_EQ(b.width, 2560u);
  EXPECT_EQ(b.rendered_path, "/r/b.jpg");
  EXPECT_EQ(b.wallpaper_mode, "safe_cover");
  EXPECT_EQ(b.score, 10.24);
  EXPECT_EQ(b.orientation_score, 0.5);
  EXPECT_FALSE(b.is_reused);
  EXPECT_FALSE(b.updated_at.empty());
  EXPECT_EQ(f.query_int("SELECT count(*) FROM wallpaper_rendered_images WHERE device_id = 'e'"), 1);

  f.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON wallpaper_rendered_images WHEN NEW.photo_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto failed = save_rendered_images(
      f.database, f.db_folder(), "u", "d", "g2", "p2", "m2",
      {rendered_for("L", "c", false), rendered_for("R", "bad", false)}, {"c", "bad"});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("refused"), std::string::npos) << failed.error();
  EXPECT_EQ(fetch_rendered_images(f.database, f.db_folder(), "u", "d")->size(), 3u);

  ASSERT_TRUE(save_rendered_images(f.database, f.db_folder(), "u", "d", "g", "p", "m", {}, {}));
  EXPECT_TRUE(fetch_rendered_images(f.database, f.db_folder(), "u", "d")->empty());
  EXPECT_EQ(f.query_int("SELECT count(*) FROM wallpaper_rendered_images"), 1);
}

TEST(MonitorCacheRecords, SaveReplacesTheDevicesRowsAndRollsBackOnFailure) {
  DbFixture f;
  MonitorCacheRow row;
  row.monitor_device_path = "xrandr:L";
  row.monitor_name = "L";
  row.monitor_order = 1;
  row.width = 1920;
  row.height = 1080;
  row.group_selection_key = "ignored";
  row.photo_id = "p1";
  row.wallpaper_mode = "preserve_contain_blur";
  row.score = 9.5;
  row.aspect_score = 0.5;
  row.resolution_score = 1;
  row.orientation_score = 1;
  row.is_fallback = true;
  MonitorCacheRow second = row;
  second.monitor_device_path = "xrandr:R";
  second.monitor_name = "R";
  second.monitor_order = 2;
  ASSERT_TRUE(save_monitor_wallpaper_cache(f.database, f.db_folder(), "u", "d", "group", "pool",
                                           {row, second}));
  ASSERT_TRUE(
      save_monitor_wallpaper_cache(f.database, f.db_folder(), "u", "e", "group", "pool", {row}));
  auto connection = f.connect();
  auto read = connection.prepare(
      fmt::format("SELECT {} FROM monitor_wallpaper_cache WHERE user_id = 'u' AND device_id = 'd' "
                  "ORDER BY monitor_order",
                  kMonitorCacheColumns));
  ASSERT_TRUE(read && read->step().value_or(false));
  auto first = read_monitor_cache_row(*read);
  ASSERT_TRUE(first) << first.error();
  MonitorCacheRow expected = row;
  expected.group_selection_key = "group";
  expected.photo_pool_signature = "pool";
  expected.updated_at = first->updated_at;
  EXPECT_EQ(*first, expected);
  EXPECT_FALSE(first->updated_at.empty());

  f.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON monitor_wallpaper_cache WHEN NEW.photo_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  MonitorCacheRow bad = row;
  bad.photo_id = "bad";
  EXPECT_FALSE(
      save_monitor_wallpaper_cache(f.database, f.db_folder(), "u", "d", "g", "p", {second, bad}));
  EXPECT_EQ(f.query_int("SELECT count(*) FROM monitor_wallpaper_cache WHERE device_id = 'd'"), 2);
  EXPECT_EQ(f.query_text("SELECT group_selection_key FROM monitor_wallpaper_cache WHERE "
                         "device_id = 'd' AND monitor_order = 1"),
            "group");
  ASSERT_TRUE(save_monitor_wallpaper_cache(f.database, f.db_folder(), "u", "d", "g", "p", {}));
  EXPECT_EQ(f.query_int("SELECT count(*) FROM monitor_wallpaper_cache"), 1);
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
