// The downloaded gallery as the saved wallpaper selection, against a real
// database file: the shared budget, the folders it finds, its failures.
#include "gallery/gallery_apply.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/reply_log.hpp"
#include "gallery/gallery_presets.hpp"
#include "local_folder/folder_scan.hpp"
#include "local_folder/local_ids.hpp"
#include "storage/db/database.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

constexpr const char* kUser = "user-1";

// Each test gets its own application data and its own picked folder, so selections and files do
// not carry over from one test to the next.
struct GalleryApply : ::testing::Test {
  testing::AppWithData data;
  testing::TempDir pictures;

  void SetUp() override {
    ASSERT_TRUE(init_database(data.app.database, data.dirs()));
    data.store_sign_in(kUser);
    data.load_account(kUser);
  }

  std::string picked() const { return pictures.path().string(); }
  // The command is given the picked folder and has to find this subfolder itself.
  fs::path root() const { return pictures.path() / "Tovanel Gallery"; }

  // A downloaded category folder of `count` files, registered under the
  // group id of its path text as the download registers it; its photo ids
  // in id order.
  Ids downloaded(const std::string& name, int count, bool registered = true) {
    const fs::path folder = root() / name;
    fs::create_directories(folder);
    for (int n = 1; n <= count; ++n) {
      // One letter is enough content, since the scan lists a .jpg without decoding it.
      testing::write_file(folder / (name + "_" + std::to_string(100 + n) + ".jpg"), "x");
    }
    const std::string group = local_group_id(folder.string());
    auto entries =
        build_local_photo_entries(scan_folder_images(folder.string()), group, folder.string());
    // Without registration the files exist and their ids are returned, but the database has no
    // photo rows for the group.
    if (registered) {
      EXPECT_TRUE(
          replace_local_group_photos(data.app.database, data.dirs(), kUser, group, entries));
    }
    Ids ids;
    for (const auto& entry : entries) ids.push_back(entry.photo_id);
    // The command selects in photo id order, so this sorted list can be compared directly with a
    // stored selection, and a prefix of it is what a smaller budget should leave.
    std::ranges::sort(ids);
    return ids;
  }

  // The id comes from the path text, so the name must match the folder exactly, emoji prefix
  // included.
  std::string group_of(const std::string& name) const {
    return local_group_id((root() / name).string());
  }

  void select(const std::string& name, const Ids& ids) {
    ASSERT_TRUE(replace_group_selected_photos(data.app.database, data.dirs(), kUser, group_of(name),
                                              ids, true));
  }

  // Reads the table itself rather than going through the code under test, in stored order. A group
  // with no selection gives an empty list. The checks are EXPECT because ASSERT cannot be used in
  // a function that returns a value.
  Ids selected(const std::string& name) {
    auto connection = data.app.database.open(data.dirs().db);
    EXPECT_TRUE(connection);
    if (!connection) return {};
    auto statement = connection->prepare(
        "SELECT photo_id FROM group_selected_photos WHERE user_id = " + sql_string_literal(kUser) +
        " AND group_id = " + sql_string_literal(group_of(name)) + " ORDER BY sort_order");
    EXPECT_TRUE(statement);
    Ids ids;
    // The condition only tells whether the statement was prepared; the loop ends at the break, on
    // the last row or on an error.
    while (statement) {
      auto row = statement->step();
      if (!row || !*row) break;
      ids.push_back(statement->column_text(0).value_or(""));
    }
    return ids;
  }

  void sql(const std::string& statements) {
    auto connection = data.app.database.open(data.dirs().db);
    ASSERT_TRUE(connection) << connection.error();
    auto done = connection->exec(statements);
    ASSERT_TRUE(done) << done.error();
  }

  Result<BootstrapPayload, CommandError> apply(Ids ids) {
    return apply_gallery_as_wallpaper(data.context(), picked(), std::move(ids));
  }
};

// The count must not exceed the size of the list, as nothing checks it.
Ids first(const Ids& ids, std::size_t count) {
  return Ids(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
}

// Ten and ten use up the twenty, so nordic gets none, and its three earlier photos are cleared
// rather than kept.
TEST_F(GalleryApply, TheBudgetOfTwentyIsSharedInRequestOrder) {
  const auto nature = downloaded("nature", 10);
  const auto space = downloaded("space", 10);
  const auto nordic = downloaded("nordic", 10);
  select("nordic", first(nordic, 3));  // spent budget clears an earlier selection

  const auto reply = apply({"nature", "space", "nordic"});
  ASSERT_TRUE(reply) << command_error_to_json(reply.error());
  EXPECT_EQ(selected("nature"), nature);
  EXPECT_EQ(selected("space"), space);
  EXPECT_EQ(selected("nordic"), Ids{});
}

// 20 - 15 leaves five for space. Turned round, space takes its ten and nature gets the other ten,
// so the second call also shrinks nature's stored fifteen.
TEST_F(GalleryApply, ACategoryTakesWhatTheBudgetLeavesInPhotoIdOrder) {
  const auto nature = downloaded("nature", 15);
  const auto space = downloaded("space", 10);
  ASSERT_TRUE(apply({"nature", "space"}));
  EXPECT_EQ(selected("nature"), nature);
  EXPECT_EQ(selected("space"), first(space, 5));
  // The same request the other way round.
  ASSERT_TRUE(apply({"space", "nature"}));
  EXPECT_EQ(selected("space"), space);
  EXPECT_EQ(selected("nature"), first(nature, 10));
}

// Nature is charged 10 + 10 although the second pass stores the same ten photos, which leaves
// nothing for space and clears its two.
TEST_F(GalleryApply, AnIdGivenTwiceSpendsTheBudgetTwice) {
  const auto nature = downloaded("nature", 10);
  const auto space = downloaded("space", 10);
  select("space", first(space, 2));
  ASSERT_TRUE(apply({"nature", "nature", "space"}));
  EXPECT_EQ(selected("nature"), nature);
  EXPECT_EQ(selected("space"), Ids{});
}

// The kept ids name no real photo, so they survive only if the command never writes to those
// groups. Moon has files and rows but started with no selection, so untouched means empty. Note
// that the variable called space holds the ids of desert.
TEST_F(GalleryApply, CategoriesWithoutImagesRowsOrAManifestEntryKeepTheirSelection) {
  const auto nature = downloaded("nature", 4, /*registered=*/false);
  fs::create_directories(root() / "space");
  testing::write_file(root() / "space" / "notes.txt", "x");
  const auto space = downloaded("desert", 3);
  select("nature", {"kept-n"});
  select("space", {"kept-s"});
  // Not in the manifest; the folder is there all the same.
  downloaded("moon", 2);

  ASSERT_TRUE(apply({"nature", "space", "moon", "Desert", "desert"}));
  EXPECT_EQ(selected("nature"), Ids{"kept-n"});  // images but never registered
  EXPECT_EQ(selected("space"), Ids{"kept-s"});   // no image file
  EXPECT_EQ(selected("moon"), Ids{});
  EXPECT_EQ(selected("desert"), space);
}

// No plain "nature" folder exists here, so the selection can only come from the prefixed one,
// stored under the group id of that longer path.
TEST_F(GalleryApply, TheOlderEmojiFolderIsFound) {
  const std::string emoji = "\xf0\x9f\x8f\x94";  // nature's
  const auto nature = downloaded(emoji + " nature", 3);
  ASSERT_TRUE(apply({"nature"}));
  EXPECT_EQ(selected(emoji + " nature"), nature);
}

TEST_F(GalleryApply, RepliesWithTheUnchangedStateAndAnnouncesIt) {
  downloaded("nature", 2);
  // Gives the state a value that differs from the default, so a reply built from fresh settings
  // would not compare equal.
  data.edit_state([](BootstrapPayload& p) { p.settings.enabled_group_ids = {"g1"}; });
  const auto before = data.state();
  // An empty request must reply and announce just as a real one does: two rounds, two events, and
  // no call to the wallpaper schedule.
  for (const Ids& ids : {Ids{}, Ids{"nature"}}) {
    const auto reply = apply(ids);
    ASSERT_TRUE(reply) << command_error_to_json(reply.error());
    EXPECT_EQ(*reply, before);
    EXPECT_EQ(data.state(), before);
    const auto events = data.app.shell.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "bootstrap_updated");
    EXPECT_EQ(events.back().payload, bootstrap_json(*reply));
  }
  EXPECT_EQ(data.app.shell.events().size(), 2u);
  EXPECT_TRUE(data.app.wallpaper_schedule.calls().empty());
}

TEST_F(GalleryApply, AFailureOnTheSecondCategoryKeepsTheFirstSelection) {
  const auto nature = downloaded("nature", 10);
  const auto space = downloaded("space", 10);
  select("space", first(space, 1));
  // The trigger is stored in the database file, so it also fires on the connection the command
  // opens. It refuses inserts for space alone; nature's selection is already committed by then.
  sql("CREATE TRIGGER refuse_space BEFORE INSERT ON group_selected_photos WHEN NEW.group_id = " +
      sql_string_literal(group_of("space")) + " BEGIN SELECT RAISE(ABORT, 'space refused'); END;");

  const auto reply = apply({"nature", "space"});
  ASSERT_FALSE(reply);
  EXPECT_EQ(command_error_to_json(reply.error()),
            command_error_to_json(gallery_apply_save_error("space refused")));
  EXPECT_EQ(selected("nature"), nature);
  EXPECT_EQ(selected("space"), first(space, 1));  // its transaction rolled back
  EXPECT_TRUE(data.app.shell.events().empty());
}

// Each case breaks one thing and expects its own error code. The manifest has a default, so only
// the case about an unreadable one needs to supply its text.
TEST_F(GalleryApply, FailuresEndTheCommandBeforeAnyEvent) {
  downloaded("nature", 2);
  const struct {
    const char* name;
    std::function<void(testing::AppWithData&)> arrange;
    const char* code;
    std::string_view manifest = gallery_manifest_text();
  } cases[] = {
      {"no stored sign-in",
       [](testing::AppWithData& f) { f.store_sign_in(" "); },  // blank counts as none
       "USER_NOT_SIGNED_IN"},
      {"no data folder",
       [](testing::AppWithData& f) {
         // APPDATA points at a regular file, so no folder can be made beneath it.
         testing::write_file(f.home.path() / "file", "");
         f.app.env.set("APPDATA", (f.home.path() / "file").string());
       },
       "APP_DATA_INIT_FAILED"},
      {"a manifest that does not read", [](testing::AppWithData&) {},
       "GALLERY_PRESETS_PARSE_FAILED", "{}"},
      {"a database that cannot be read", [](testing::AppWithData& f) { f.fail_database(); },
       "GALLERY_APPLY_LOAD_PHOTOS_FAILED"},
      {"a failed state lock", [](testing::AppWithData& f) { f.poison_state_lock(); },
       "STATE_LOCK_FAILED"},
  };
  for (const auto& c : cases) {
    // Undoes what the case before broke. The state lock is not restored here, so the case that
    // poisons it has to stay last.
    data.app.credentials.clear_failures();
    data.app.env.set("APPDATA", data.home.path().string());
    data.store_sign_in(kUser);
    c.arrange(data);
    // Takes the manifest as an argument, unlike the fixture's apply, so that a case can pass "{}".
    const auto reply =
        apply_gallery_manifest_as_wallpaper(data.context(), c.manifest, picked(), {"nature"});
    ASSERT_FALSE(reply) << c.name;
    EXPECT_EQ(std::string(reply.error().code()), c.code) << c.name;
    EXPECT_TRUE(data.app.shell.events().empty()) << c.name;
  }
}

TEST_F(GalleryApply, TheCommandRunsOnThePool) {
  const auto nature = downloaded("nature", 2);
  Dispatcher dispatcher(data.context(), command_table());
  testing::ReplyLog log;
  dispatcher.handle(CommandCall{"apply_gallery_as_wallpaper",
                                {{"folderPath", picked()}, {"categoryIds", {"nature"}}},
                                "main"},
                    log.responder());
  // The reply may come from another thread, so the state and the selection are read only after it
  // has arrived.
  const auto replies = log.wait_for(1);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].resolved) << replies[0].text;
  EXPECT_EQ(replies[0].text, bootstrap_json(data.state()));
  EXPECT_EQ(selected("nature"), nature);
}

}  // namespace
}  // namespace tovanel
