// The selection and wallpaper-state commands against a real database in a data
// folder of the test's own.
#include "wallpaper/selection_commands.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fakes/app_with_data.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::AppWithData;

// The start of each line in the wallpaper log. The fixture's clock stands at this instant, which
// lets the tests compare whole log texts.
constexpr std::string_view kLogTime = "[2023-11-14T22:13:20+00:00] ";

// The helpers open a new connection for every call, on the same database file the commands use, so
// they see what a command has committed and not what it holds in memory.
class SelectionCommandsTest : public ::testing::Test {
 protected:
  DbConnection connect() { return fixture_.app.database.open(fixture_.dirs().db).value(); }
  void exec(const std::string& sql) {
    auto connection = connect();
    // ASSERT_TRUE leaves only this helper, not the calling test; the failure is still recorded.
    ASSERT_TRUE(connection.exec(sql)) << sql;
  }
  // Reads the kept ids in stored order, for "user-1" alone. A selection saved by another user does
  // not appear here.
  std::vector<std::string> selection(std::string_view group) {
    auto connection = connect();
    auto rows = prepare_with_texts(connection,
                                   "SELECT photo_id FROM group_selected_photos WHERE user_id = ?1 "
                                   "AND group_id = ?2 ORDER BY sort_order",
                                   "user-1", group)
                    .value();
    std::vector<std::string> ids;
    while (rows.step().value()) ids.push_back(rows.column_text(0).value());
    return ids;
  }
  // Meant for aggregate queries, which yield exactly one row even over an empty table, so the
  // first step must find a row.
  long long count(const std::string& sql) {
    auto connection = connect();
    auto rows = connection.prepare(sql).value();
    EXPECT_TRUE(rows.step().value());
    return rows.column_int64(0);
  }
  // A log that was never created reads as empty text, so a test can check that nothing was logged
  // without caring whether the file exists.
  std::string log_text() {
    const fs::path log = fixture_.data_root() / "logs" / "wallpaper.log";
    return fs::exists(log) ? testing::read_file(log) : "";
  }
  // The insert names no columns, so the values must follow the table's column order. The monitor
  // is written to two neighbouring columns. Only the path is escaped; the other texts go between
  // quotes as they are and must not contain an apostrophe.
  void insert_rendered(std::string_view user, std::string_view device, std::string_view monitor,
                       std::string_view photo, const std::string& rendered_path) {
    exec(fmt::format(
        "INSERT INTO wallpaper_rendered_images VALUES ('{}', '{}', '{}', '{}', 0, 1920, 1080, 'k', "
        "'pool', 'mons', '{}', 0, {}, 'shuffle', 0.5, 1, 0.25, 0.125, 0, 0, 'then')",
        user, device, monitor, monitor, photo, sql_string_literal(rendered_path)));
  }
  // Makes a file in the device's own subfolder of the wallpaper folder. The content is no real
  // picture, as clearing needs only the file's path.
  fs::path rendered_file(std::string_view device, std::string_view name) {
    const fs::path path = fixture_.dirs().wallpaper / device / name;
    fs::create_directories(path.parent_path());
    testing::write_file(path, "jpeg");
    return path;
  }

  // GoogleTest builds a new fixture object for each test, so accounts, files and a failing
  // database do not carry over.
  AppWithData fixture_;
};

TEST_F(SelectionCommandsTest, TheKeptIdsAreTrimmedDistinctAndLogged) {
  fixture_.load_account("user-1");
  // Of the five inputs, " a " is trimmed to "a", the later "a" is then a duplicate, and "" and "
  // " are blank. Two remain, with the first occurrence keeping its place.
  ASSERT_TRUE(save_group_selected_photos(fixture_.context(), "g1", {" a ", "b", "a", "", "  "},
                                         std::nullopt));
  EXPECT_EQ(selection("g1"), (std::vector<std::string>{"a", "b"}));
  // The log gives the count before cleaning, 5, as well as after, 2, and an unset flag is logged
  // as false.
  EXPECT_EQ(log_text(), std::string(kLogTime) +
                            "selected_photos_save_input group_id=g1 allow_shrink=false "
                            "input_count=5 deduped_count=2 photo_ids=a,b\n");
}

TEST_F(SelectionCommandsTest, ASelectionShrinksOnlyWhenAskedTo) {
  fixture_.load_account("user-1");
  auto& app = fixture_.context();
  const std::vector<std::string> five = {"p1", "p2", "p3", "p4", "p5"};
  const std::vector<std::string> three = {"p1", "p2", "p3"};
  ASSERT_TRUE(save_group_selected_photos(app, "g1", five, std::nullopt));
  // An unset flag and an explicit false are refused alike when five ids would become three.
  for (const std::optional<bool> flag : {std::optional<bool>(), std::optional<bool>(false)}) {
    EXPECT_EQ(save_group_selected_photos(app, "g1", three, flag),
              std::unexpected(CommandError("SETTINGS_SELECTED_PHOTOS_SAVE_FAILED")));
    // The refused save must leave the stored list whole, not partly replaced.
    EXPECT_EQ(selection("g1"), five);
  }
  ASSERT_TRUE(save_group_selected_photos(app, "g1", three, true));
  EXPECT_EQ(selection("g1"), three);
  ASSERT_TRUE(save_group_selected_photos(app, "g2", {"only"}, std::nullopt));
  // Going from one id to none passes without the flag, unlike the step from two to none, which the
  // dispatcher test sees refused.
  ASSERT_TRUE(save_group_selected_photos(app, "g2", {}, std::nullopt));
  EXPECT_TRUE(selection("g2").empty());
}

TEST_F(SelectionCommandsTest, WithoutAUserOrAStateNothingIsWritten) {
  auto& app = fixture_.context();
  // With nobody signed in, both commands stop before they touch the disk: no log line is written
  // and not even the data folder is made.
  EXPECT_EQ(save_group_selected_photos(app, "g1", {"a"}, true),
            std::unexpected(CommandError("USER_NOT_SIGNED_IN")));
  EXPECT_EQ(clear_wallpaper_state(app, {"a"}), std::unexpected(CommandError("USER_NOT_SIGNED_IN")));
  EXPECT_EQ(log_text(), "");
  EXPECT_FALSE(fs::exists(fixture_.data_root()));

  // With a stored sign-in there is a user to be found, so the error that remains is the one for
  // the broken state lock.
  fixture_.store_sign_in("guest-local");
  fixture_.poison_state_lock();
  EXPECT_EQ(save_group_selected_photos(app, "g1", {"a"}, true),
            std::unexpected(CommandError("STATE_LOCK_FAILED")));
  EXPECT_EQ(clear_wallpaper_state(app, {"a"}), std::unexpected(CommandError("STATE_LOCK_FAILED")));
  // This failure too comes before the input line would be logged.
  EXPECT_EQ(log_text(), "");
}

TEST_F(SelectionCommandsTest, TheStoredGuestSavesItsOwnSelection) {
  fixture_.store_sign_in("guest-local");
  ASSERT_TRUE(save_group_selected_photos(fixture_.context(), "g1", {"a"}, std::nullopt));
  // The selection helper reads only "user-1", so the guest's row is counted by its own user id.
  EXPECT_EQ(count("SELECT count(*) FROM group_selected_photos WHERE user_id = 'guest-local'"), 1);
}

TEST_F(SelectionCommandsTest, ClearingTakesEveryMonitorAndDeviceOfTheUser) {
  fixture_.load_account("user-1");
  std::vector<fs::path> gone;
  // Two devices with two monitors each give four rows and four files for the same photo.
  for (const char* device : {"dev-a", "dev-b"}) {
    for (const char* monitor : {"xrandr:LEFT", "xrandr:RIGHT"}) {
      // Adding 7 skips the characters of "xrandr:", since the file names use only the part after
      // it, as in LEFT-p1.jpg.
      gone.push_back(rendered_file(device, fmt::format("{}-p1.jpg", monitor + 7)));
      insert_rendered("user-1", device, monitor, "p1", gone.back().string());
    }
  }
  // Two files that must survive: another photo of the same user, and below it the same photo of
  // another user. Both lie in a folder from which files are deleted, so clearing has to go by row
  // and not by folder.
  const fs::path other_photo = rendered_file("dev-a", "p2.jpg");
  insert_rendered("user-1", "dev-a", "xrandr:LEFT", "p2", other_photo.string());
  const fs::path other_user = rendered_file("dev-a", "someone-p1.jpg");
  insert_rendered("user-2", "dev-a", "xrandr:LEFT", "p1", other_user.string());
  // A row whose file is gone already.
  insert_rendered("user-1", "dev-c", "xrandr:LEFT", "p1",
                  (fixture_.dirs().wallpaper / "dev-c" / "never.jpg").string());

  // The repeated id and the row without a file must both pass without an error.
  ASSERT_TRUE(clear_wallpaper_state(fixture_.context(), {"p1", "p1"}));
  EXPECT_EQ(count("SELECT count(*) FROM wallpaper_rendered_images WHERE photo_id = 'p1' AND "
                  "user_id = 'user-1'"),
            0);
  for (const auto& file : gone) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(other_photo));
  EXPECT_TRUE(fs::exists(other_user));
  // The two rows left are user-1's p2 and user-2's p1.
  EXPECT_EQ(count("SELECT count(*) FROM wallpaper_rendered_images"), 2);
}

TEST_F(SelectionCommandsTest, OnlyRegularFilesInsideTheWallpaperFolderAreDeleted) {
  fixture_.load_account("user-1");
  const fs::path root = fixture_.data_root();
  const fs::path outside = fixture_.home.path() / "outside.jpg";
  testing::write_file(outside, "keep me");
  // The name starts with that of the wallpaper folder, so a check that merely compared path text
  // by prefix would take this file for one inside it.
  const fs::path sibling = root / "wallpaper-old" / "x.jpg";
  fs::create_directories(sibling.parent_path());
  testing::write_file(sibling, "keep me");
  // The link itself lies inside the folder while its target lies outside. Neither of them may be
  // removed.
  const fs::path link = fixture_.dirs().wallpaper / "dev" / "link.jpg";
  fs::create_directories(link.parent_path());
  fs::create_symlink(outside, link);
  // Through this link a path looks as if it were inside the folder but leads to the file outside,
  // so the textual path alone cannot decide.
  const fs::path linked_folder = fixture_.dirs().wallpaper / "elsewhere";
  fs::create_directory_symlink(fixture_.home.path(), linked_folder);
  const fs::path inside = rendered_file("dev", "inside.jpg");
  // Each pair holds the path stored in the row and the file that must survive it. The last pair is
  // the one file that may be deleted, and the loop further down relies on it being last.
  const std::vector<std::pair<std::string, fs::path>> rows = {
      {outside.string(), outside},
      {(fixture_.dirs().wallpaper / ".." / ".." / ".." / "outside.jpg").string(), outside},
      {sibling.string(), sibling},
      {link.string(), link},
      {(linked_folder / "outside.jpg").string(), outside},
      {"outside.jpg", outside},
      {fixture_.dirs().wallpaper.string(), fixture_.dirs().wallpaper},
      {inside.string(), inside},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Every row gets a monitor of its own, m0 to m7, so eight rows can stand side by side for one
    // user, device and photo.
    insert_rendered("user-1", "dev", fmt::format("m{}", i), "p1", rows[i].first);
  }
  ASSERT_TRUE(clear_wallpaper_state(fixture_.context(), {"p1"}));
  // The rows go even where the file is left alone: a path that is refused does not keep its row.
  EXPECT_EQ(count("SELECT count(*) FROM wallpaper_rendered_images"), 0);
  // Stops one short of the end, leaving out the inside file, which is checked separately.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    // symlink_status looks at the link and not at what it points to, so for link.jpg this proves
    // that the link itself is still there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(rows[i].second))) << rows[i].first;
  }
  EXPECT_EQ(testing::read_file(outside), "keep me");
  EXPECT_FALSE(fs::exists(inside));
}

TEST_F(SelectionCommandsTest, AnEmptyListOpensNoDatabaseAndAFailingOneKeepsTheFiles) {
  fixture_.load_account("user-1");
  const fs::path kept = rendered_file("dev", "p1.jpg");
  insert_rendered("user-1", "dev", "xrandr:LEFT", "p1", kept.string());
  // Comes after the insert above, which needs a working database itself.
  fixture_.fail_database();
  // Success while the database fails shows that an empty list returns before one is opened.
  EXPECT_TRUE(clear_wallpaper_state(fixture_.context(), {}));
  EXPECT_EQ(clear_wallpaper_state(fixture_.context(), {"p1"}),
            std::unexpected(CommandError("SETTINGS_WALLPAPER_STATE_CLEAR_FAILED")));
  // Files may go only once the database part has worked; otherwise a failed command would leave
  // rows that point to missing pictures.
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(SelectionCommandsTest, TheCacheFolderIsTheDataRootThroughTheOpener) {
  auto& app = fixture_.context();
  ASSERT_TRUE(open_cache_folder(app));
  EXPECT_EQ(fixture_.app.opener.opened(), std::vector<std::string>{fixture_.data_root().string()});
  // The opener's own message is passed on as the "error" parameter of the command's error.
  fixture_.app.opener.fail_with("xdg-open failed with status 3");
  EXPECT_EQ(open_cache_folder(app),
            std::unexpected(CommandError("CACHE_FOLDER_OPEN_FAILED")
                                .with_param("error", "xdg-open failed with status 3")));
}

}  // namespace
}  // namespace tovanel
