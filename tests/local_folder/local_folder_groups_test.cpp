// Local folder groups against a real database file: add, refresh and remove,
// the in-memory state and its events, and the background thumbnails.
#include "local_folder/local_folder_groups.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "common/local_path_text.hpp"
#include "core/thumbnail_events.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/reply_log.hpp"
#include "local_folder/local_ids.hpp"
#include "storage/db/database.hpp"
#include "storage/db/group_records.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the local folder commands against a real database file, a fake shell that records events
// and a temporary picture folder, all made anew for each test. A test writes pictures, calls add,
// refresh or remove, and then compares the places that must agree: the rows through text(), the
// in-memory state through data.state(), and the announced events. Adding also starts background
// thumbnail work, so add() can wait for that work's closing event before the test looks further.
struct LocalGroups : ::testing::Test {
  testing::AppWithData data;
  testing::TempDir pictures;

  // The tables must exist before sql() or text() opens a connection. A fatal failure here keeps
  // the test body from running.
  void SetUp() override { ASSERT_TRUE(init_database(data.app.database, data.dirs())); }

  AppContext& app() { return data.context(); }

  // Only builds a path. The folder comes into being when photo() writes into it or a test creates
  // it, so a test can also name a folder that does not exist.
  fs::path folder(const std::string& name = "Holiday") { return pictures.path() / name; }

  // A small JPEG that decodes.
  void photo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    testing::write_file(path, testing::encode_image(testing::gradient_pixels(8, 6, 3),
                                                    testing::FixtureFormat::Jpeg));
  }

  // Runs one or more statements on a connection of its own, beside the code under test. Triggers
  // created here are stored in the database file, so they also act on the connections the commands
  // open later. A failed ASSERT leaves only this helper; the test goes on.
  void sql(const std::string& statements) {
    auto connection = data.app.database.open(data.dirs().db);
    ASSERT_TRUE(connection) << connection.error();
    auto done = connection->exec(statements);
    ASSERT_TRUE(done) << done.error();
  }
  std::string text(const std::string& query) {
    auto connection = data.app.database.open(data.dirs().db);
    EXPECT_TRUE(connection);
    if (!connection) return {};
    auto statement = connection->prepare(query);
    EXPECT_TRUE(statement) << (statement ? "" : statement.error());
    if (!statement) return {};
    auto row = statement->step();
    if (!row || !*row) return "<none>";
    // 1 is SQLite's type code for an integer. Counts therefore compare as "3", while other values
    // are read as text.
    if (statement->column_type(0) == 1) return std::to_string(statement->column_int64(0));
    return statement->column_text(0).value_or("NULL");
  }

  // Counts the events of one name recorded so far. Background work can still raise the count, so a
  // test that needs an exact number waits first or knows that no thumbnails are due.
  std::size_t events(std::string_view name) { return data.app.shell.events_named(name).size(); }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& event : data.app.shell.events()) names.push_back(event.name);
    return names;
  }

  // Adds and waits for the background thumbnails when there are any to make.
  GroupSummary add(const fs::path& path, std::size_t expected_thumbnails = 0) {
    // Takes the path's own bytes as the text. A folder whose name is not UTF-8 goes through the
    // string overload instead, with its path text.
    return add(path.string(), expected_thumbnails);
  }
  // A failed add is recorded as a test failure and gives an empty summary, so the caller's later
  // checks fail too instead of reading an absent value. The number of thumbnails only decides
  // whether to wait; how many were really made is for the caller to check.
  GroupSummary add(const std::string& path_text, std::size_t expected_thumbnails = 0) {
    // Read before the call, because the add itself announces the state before it returns. Read
    // afterwards, the count would include that event and the wait below would ask for one too
    // many.
    const std::size_t before = events("bootstrap_updated");
    auto added = add_local_folder_group_task(app(), path_text);
    EXPECT_TRUE(added) << (added ? "" : command_error_to_json(added.error()));
    if (expected_thumbnails > 0) {
      // The add announces the state once and the background task once more when its thumbnails are
      // done. On a first add the count starts at 0 and the wait is for 2, by which time the
      // thumbnail events are in as well.
      EXPECT_TRUE(data.app.shell.wait_for_events("bootstrap_updated", before + 2));
    }
    return added ? *added : GroupSummary{};
  }

  // The whole error as JSON text, so a comparison covers the code and the parameters together.
  std::string error_of(const CommandError& error) { return command_error_to_json(error); }

  void forget_sign_in() {
    ASSERT_TRUE(data.app.credentials.remove(kCredentialService, kBackendUserIdAccount));
  }
};

TEST_F(LocalGroups, AddStoresTheGroupItsPhotosAndItsCoverThenFillsThumbnails) {
  data.store_sign_in("me");
  photo(folder() / "b.jpg");
  // Written second, yet first in the scan: "A" sorts before "b" in byte order. That makes it the
  // photo the cover is taken from.
  photo(folder() / "A.jpg");
  photo(folder() / "sub" / "c.jpg");
  const std::string id = local_group_id(folder().string());

  const GroupSummary group = add(folder(), 3);
  EXPECT_EQ(group.group_id, id);
  EXPECT_EQ(group.group_name, "Holiday");
  EXPECT_EQ(group.emoji, "\xf0\x9f\x93\x81");
  EXPECT_EQ(group.group_type, "local");
  const std::string first_photo =
      local_photo_id(id, folder().string(), (folder() / "A.jpg").string());
  const fs::path cover =
      data.data_root() / "users" / "me" / "groups" / id / "thumbnails" / (first_photo + ".jpg");
  EXPECT_EQ(group.local_cover_path, cover.string());
  ASSERT_TRUE(group.local_cover_data_url);
  EXPECT_TRUE(group.local_cover_data_url->starts_with("data:image/jpeg;base64,/9j/"));
  EXPECT_EQ(group.cover_url, std::nullopt);
  EXPECT_EQ(group.cover_object_key, std::nullopt);
  EXPECT_EQ(group.local_folder_path, folder().string());
  EXPECT_EQ(group.member_count, 1u);
  EXPECT_EQ(group.photo_count, 3u);
  EXPECT_TRUE(group.is_owner);
  EXPECT_FALSE(group.is_shared);
  // An exact time can be expected here only because the test's app context does not run on the
  // real clock.
  EXPECT_EQ(group.last_activity_at, "2023-11-14T22:13:20+00:00");
  EXPECT_EQ(json::parse(local_group_reply(group))["localFolderPath"], folder().string());

  // Joins the row into one string. The digits "131011" are one member, three photos, owner yes,
  // shared no, may edit, may delete; "111" means not deleted and both times set. In SQL a NULL
  // operand makes the whole concatenation NULL, so a match also proves that none of the joined
  // columns is NULL.
  EXPECT_EQ(text("SELECT group_name || '|' || group_description || '|' || user_id || '|' || "
                 "group_icon || '|' || emoji || '|' || local_cover_path || '|' || member_count || "
                 "photo_count || is_owner || is_shared || can_edit || can_delete || '|' || "
                 "group_type || '|' || sync_state || '|' || (deleted_at IS NULL) || "
                 "(updated_at IS NOT NULL) || (last_activity_at IS NOT NULL) FROM group_masters"),
            "Holiday|" + folder().string() + "|me|folder|\xf0\x9f\x93\x81|" + cover.string() +
                "|131011|local|local|111");
  // substr counts from 1, so the folder's length plus 2 skips the folder and the slash after it.
  // With a folder of 10 characters the slash is character 11 and the relative path starts at 12.
  EXPECT_EQ(text("SELECT group_concat(substr(local_original_path, " +
                 std::to_string(folder().string().size() + 2) +
                 ") || '=' || uploader_id, ',') FROM (SELECT * FROM photos ORDER BY "
                 "local_original_path)"),
            "A.jpg=me,b.jpg=me,sub/c.jpg=me");

  // The record went into the state and was announced; each thumbnail was
  // announced as it came, then the state once more.
  const auto state = data.state();
  ASSERT_EQ(state.groups.size(), 1u);
  EXPECT_EQ(state.groups.front(), group);
  // The order is fixed: the record is announced before any thumbnail, and the closing event comes
  // after the last one. add() waited for that closing event, so the list is complete here.
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"bootstrap_updated", "thumbnail-ready", "thumbnail-ready",
                                      "thumbnail-ready", "bootstrap_updated"}));
  const auto first = json::parse(data.app.shell.events().front().payload);
  EXPECT_EQ(first["groups"][0]["groupId"], id);
  // The payload, the row and the disk must agree: the announced path is the one stored for that
  // photo, and the file is there.
  for (const auto& event : data.app.shell.events_named(kThumbnailReadyEvent)) {
    const auto ready = json::parse(event.payload);
    EXPECT_EQ(ready["groupId"], id);
    EXPECT_EQ(text("SELECT local_thumbnail_path FROM photos WHERE photo_id = '" +
                   ready["photoId"].get<std::string>() + "'"),
              ready["thumbnailPath"]);
    EXPECT_TRUE(fs::exists(ready["thumbnailPath"].get<std::string>()));
  }
  // The thumbnail path has replaced the original only in its own column; the path of the original
  // still points into the picture folder.
  EXPECT_EQ(text("SELECT count(*) FROM photos WHERE local_thumbnail_path LIKE '%/thumbnails/%' "
                 "AND local_original_path LIKE '" +
                 folder().string() + "/%'"),
            "3");
}

TEST_F(LocalGroups, AddAgainKeepsThePlaceInTheListAndTheStoredCover) {
  data.store_sign_in("me");
  photo(folder() / "a.jpg");
  const std::string id = local_group_id(folder().string());
  const GroupSummary first = add(folder(), 1);
  ASSERT_TRUE(first.local_cover_path);

  GroupSummary before, after;
  before.group_id = "remote-1";
  after.group_id = "remote-2";
  // Puts the local group between two others, so that a second add which appended or prepended its
  // record would show up in the order.
  data.edit_state([&](BootstrapPayload& p) { p.groups = {before, first, after}; });
  // The first picture no longer decodes: no new cover.
  testing::write_file(folder() / "a.jpg", "not a picture");
  photo(folder() / "b.jpg");
  // Marks the row as deleted, to check that adding the folder again brings the group back.
  sql("UPDATE group_masters SET deleted_at = 'yesterday' WHERE group_id = '" + id + "'");
  const GroupSummary again = add(folder(), 1);
  EXPECT_EQ(again.group_id, id);
  // b.jpg would decode, but only the first photo is tried for the cover. The reply therefore has
  // none, although the folder holds a usable picture.
  EXPECT_EQ(again.local_cover_path, std::nullopt);
  EXPECT_EQ(again.local_cover_data_url, std::nullopt);
  EXPECT_EQ(again.photo_count, 2u);
  // The row keeps the earlier cover path, takes the new count of 2 and is no longer marked as
  // deleted. The reply and the state go without a cover while the database still has one.
  EXPECT_EQ(text("SELECT local_cover_path || '|' || photo_count || '|' || (deleted_at IS NULL) "
                 "FROM group_masters"),
            *first.local_cover_path + "|2|1");
  const auto groups = data.state().groups;
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].group_id, "remote-1");
  EXPECT_EQ(groups[1], again);
  EXPECT_EQ(groups[2].group_id, "remote-2");
}

TEST_F(LocalGroups, AnotherUsersGroupRowKeepsItsOwner) {
  photo(folder() / "a.jpg");
  data.store_sign_in("first");
  add(folder(), 1);
  data.store_sign_in("second");
  add(folder(), 1);
  // The group row stays with the user who added it first, whereas the photo rows are replaced and
  // carry the user of the latest add. The single value from group_concat also shows that one photo
  // row is left, not one per user.
  EXPECT_EQ(text("SELECT user_id FROM group_masters"), "first");
  EXPECT_EQ(text("SELECT group_concat(uploader_id) FROM photos"), "second");
}

TEST_F(LocalGroups, AnEmptyFolderGivesNoCoverAndNoSecondAnnouncement) {
  data.store_sign_in("me");
  fs::create_directories(folder());
  const std::string id = local_group_id(folder().string());
  // A photo row left over in the same group, whose file the scan cannot find. Adding must clear
  // such rows even when there is nothing to put in their place.
  sql("INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, "
      "local_original_path) VALUES ('old', '" +
      id + "', 'me', 'me', '/gone.jpg')");
  // Called without a number of thumbnails, so it does not wait: with none to make, a second state
  // event would never come.
  const GroupSummary group = add(folder());
  EXPECT_EQ(group.photo_count, 0u);
  EXPECT_EQ(group.local_cover_path, std::nullopt);
  EXPECT_EQ(text("SELECT count(*) FROM photos"), "0");
  EXPECT_EQ(text("SELECT photo_count || '|' || (local_cover_path IS NULL) FROM group_masters"),
            "0|1");
  // The task the add started finds nothing; so does another run, which is awaited.
  auto task = local_group_thumbnail_task(app(), "me", id);
  EXPECT_TRUE(task.join());
  EXPECT_EQ(make_local_group_thumbnails(data.dirs(), "me", id, app()), 0u);
  // Neither thumbnail run announced anything, so the state is announced a second time only when a
  // run has made at least one thumbnail.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"bootstrap_updated"}));
}

// Case twins and names that are not UTF-8 are all photos: stored by their
// path texts, given thumbnails, and the same ids on a rescan.
TEST_F(LocalGroups, TwinsAndNamesThatAreNotUtf8AreAllPhotos) {
  data.store_sign_in("me");
  const fs::path root = folder("Caf\xe9");
  // The two img names are separate files only on a file system that tells case apart. A lone \xe9
  // byte is not valid UTF-8, so it covers a file name here and also a folder name inside the root.
  for (const char* name : {"img.jpg", "IMG.jpg", "caf\xe9.jpg", "\xe9t\xe9/x.jpg"}) {
    photo(root / name);
  }
  const std::string root_text = local_path_text(root.native());
  // A path that is not UTF-8 cannot be stored or sent as plain text, so its text form is a file
  // URL that keeps the exact bytes.
  ASSERT_TRUE(root_text.starts_with("file:///")) << root_text;

  // The page names the folder by its path text.
  const GroupSummary group = add(root_text, 4);
  EXPECT_EQ(group.photo_count, 4u);
  // The display name is lossy: the byte that is not UTF-8 became the replacement character. The
  // folder must therefore be found again through its path text, never through its name.
  EXPECT_EQ(group.group_name, "Caf\xef\xbf\xbd");
  EXPECT_EQ(group.local_folder_path, root_text);
  // The id comes from the folder's real bytes, not from the file URL that was passed in.
  EXPECT_EQ(group.group_id, local_group_id(root.native()));
  EXPECT_EQ(text("SELECT group_description FROM group_masters"), root_text);

  std::vector<std::string> stored;
  for (const char* name : {"IMG.jpg", "caf\xe9.jpg", "img.jpg", "\xe9t\xe9/x.jpg"}) {
    stored.push_back(local_path_text((root / name).native()));
  }
  // One string of ids and paths in a fixed order, so that the rows before and after a rescan can
  // be compared directly.
  const auto rows = [&] {
    return text(
        "SELECT group_concat(photo_id || '=' || local_original_path, '|') FROM (SELECT * "
        "FROM photos ORDER BY photo_id)");
  };
  const std::string before = rows();
  // The leading "=" ties the match to the start of a stored path, so a path cannot match in the
  // middle of another one.
  for (const auto& path : stored) EXPECT_NE(before.find("=" + path), std::string::npos) << path;
  EXPECT_EQ(text("SELECT count(DISTINCT photo_id) FROM photos"), "4");
  // Every photo got its thumbnail, the ones whose names are not UTF-8 too.
  EXPECT_EQ(text("SELECT count(*) FROM photos WHERE local_thumbnail_path LIKE '%/thumbnails/%'"),
            "4");

  // Refresh is given only the id and has to find the folder through what the add stored. Here that
  // is a file URL, which must lead back to the original bytes or the scan would find nothing.
  auto refreshed = refresh_local_folder_group(app(), group.group_id);
  ASSERT_TRUE(refreshed) << error_of(refreshed.error());
  EXPECT_EQ(*refreshed, 4u);
  // The same ids as before, for the twins too. An id that changed on a rescan would cut a photo
  // off from whatever refers to it, such as its selection.
  EXPECT_EQ(rows(), before);
}

TEST_F(LocalGroups, AddFailures) {
  testing::write_file(pictures.path() / "file.jpg", "x");
  photo(folder() / "a.jpg");
  struct Case {
    const char* name;
    fs::path path;
    std::function<void()> arrange;
    std::string code;
  };
  // The first two cases have a user and a bad path; the last has a good folder and no user. Each
  // case thus fails for one reason only.
  const std::vector<Case> cases = {
      {"a file", pictures.path() / "file.jpg", [&] { data.store_sign_in("me"); },
       R"({"code":"FOLDER_INVALID_OR_INACCESSIBLE"})"},
      {"missing", pictures.path() / "none", [&] { data.store_sign_in("me"); },
       R"({"code":"FOLDER_INVALID_OR_INACCESSIBLE"})"},
      {"no user", folder(), [] {}, R"({"code":"USER_NOT_SIGNED_IN"})"},
  };
  // The sign-in is removed at the start of each round, or the user stored by an earlier case would
  // still be there for "no user".
  for (const auto& c : cases) {
    (void)data.app.credentials.remove(kCredentialService, kBackendUserIdAccount);
    c.arrange();
    auto added = add_local_folder_group_task(app(), c.path.string());
    ASSERT_FALSE(added) << c.name;
    EXPECT_EQ(error_of(added.error()), c.code) << c.name;
  }
  // A refused add leaves neither a group row nor an event behind.
  EXPECT_EQ(text("SELECT count(*) FROM group_masters"), "0");
  EXPECT_EQ(events("bootstrap_updated"), 0u);

  // Data folders that cannot be made.
  data.store_sign_in("me");
  // A path below a regular file cannot be created as a folder, so preparing the data folders fails
  // before the scan result matters.
  data.app.env.set("APPDATA", (pictures.path() / "file.jpg" / "below").string());
  auto no_dirs = add_local_folder_group_task(app(), folder().string());
  ASSERT_FALSE(no_dirs);
  EXPECT_EQ(error_of(no_dirs.error()), R"({"code":"APP_DATA_INIT_FAILED"})");
}

TEST_F(LocalGroups, AddReportsWhichStoreStepFailed) {
  data.store_sign_in("me");
  photo(folder() / "a.jpg");
  // The trigger lets the group row in and stops the photo rows. Its message reaches the caller as
  // the error parameter, which is how the expected text is known exactly.
  sql("CREATE TRIGGER no_photos BEFORE INSERT ON photos BEGIN SELECT RAISE(ABORT, 'no photos'); "
      "END");
  auto added = add_local_folder_group_task(app(), folder().string());
  ASSERT_FALSE(added);
  EXPECT_EQ(error_of(added.error()),
            R"({"code":"FOLDER_LOCAL_PHOTOS_INSERT_FAILED","params":{"error":"no photos"}})");
  EXPECT_EQ(text("SELECT count(*) FROM group_masters"), "1");  // the group row stays

  // With the whole database failing, the first store step already fails, so the code names the
  // group insert and not the photos.
  data.fail_database();
  auto refused = add_local_folder_group_task(app(), folder().string());
  ASSERT_FALSE(refused);
  // Only the start is compared, since the rest is the database's own message.
  EXPECT_TRUE(error_of(refused.error())
                  .starts_with(R"({"code":"FOLDER_LOCAL_GROUP_INSERT_FAILED","params":{"error":")"))
      << error_of(refused.error());
  EXPECT_EQ(events("bootstrap_updated"), 0u);
}

TEST_F(LocalGroups, RefreshReplacesThePhotosAndTheCountOnly) {
  data.store_sign_in("me");
  photo(folder() / "a.jpg");
  const GroupSummary group = add(folder(), 1);
  const std::string cover = text("SELECT local_cover_path FROM group_masters");
  // Taken after add() has waited for the background work, so that any later difference is due to
  // the refresh.
  const auto announced = event_names();
  photo(folder() / "b.jpg");
  photo(folder() / "deep" / "c.jpg");
  auto refreshed = refresh_local_folder_group(app(), group.group_id);
  ASSERT_TRUE(refreshed) << error_of(refreshed.error());
  EXPECT_EQ(*refreshed, 3u);
  // The count is new, but the cover path is the one the add stored.
  EXPECT_EQ(text("SELECT photo_count || '|' || local_cover_path FROM group_masters"), "3|" + cover);
  // Every thumbnail path is the original again; the state and the events are as before.
  EXPECT_EQ(text("SELECT count(*) FROM photos WHERE local_thumbnail_path = local_original_path"),
            "3");
  // The state takes the new count, announced once.
  EXPECT_EQ(data.state().groups.front().photo_count, 3u);
  // Exactly one more event, and no thumbnail-ready among the new ones.
  auto now_announced = announced;
  now_announced.push_back("bootstrap_updated");
  EXPECT_EQ(event_names(), now_announced);
}

TEST_F(LocalGroups, ARescansCountIsTheGridsInTheReplyTheStateAndAfterARestart) {
  data.store_sign_in("me");
  // The cases build on each other: nine photos plus one is 10, and 10 less two is 8. Changing
  // their order or leaving one out changes the expected counts.
  const struct {
    const char* name;
    std::function<void()> change;
    std::uint32_t count;
  } cases[] = {
      {"a photo added", [&] { photo(folder() / "j.jpg"); }, 10},
      {"two removed",
       [&] {
         fs::remove(folder() / "a.jpg");
         fs::remove(folder() / "b.jpg");
       },
       8},
  };
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) {
    photo(folder() / (std::string(name) + ".jpg"));
  }
  // Its thumbnails made: the cache holds nine.
  const GroupSummary group = add(folder(), 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    const auto refreshed = refresh_local_folder_group(app(), group.group_id);
    ASSERT_TRUE(refreshed) << error_of(refreshed.error());
    EXPECT_EQ(*refreshed, c.count);
    // The same number is checked in the reply, the rows, the state, the last event's payload and a
    // fresh read of the groups. A count kept in only some of these would differ after a restart.
    EXPECT_EQ(text("SELECT count(*) FROM photos WHERE group_id = '" + group.group_id + "'"),
              std::to_string(c.count));
    EXPECT_EQ(data.state().groups.front().photo_count, c.count);
    const auto last = json::parse(data.app.shell.events_named("bootstrap_updated").back().payload);
    EXPECT_EQ(last["groups"][0]["photoCount"], c.count);
    // A restart reads the groups again.
    const auto stored = fetch_group_summaries(data.app.database, data.dirs(), "me");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().photo_count, c.count);
  }
}

TEST_F(LocalGroups, RefreshFailures) {
  data.store_sign_in("me");
  photo(folder() / "a.jpg");
  const GroupSummary group = add(folder(), 1);
  // This group has the real folder as its description, so a refusal can only come from its type,
  // not from a folder that is missing.
  sql("INSERT INTO group_masters (group_id, group_name, user_id, group_type, group_description) "
      "VALUES ('service', 'S', 'me', 'remote', '" +
      folder().string() + "')");
  struct Case {
    const char* name;
    std::string group_id;
    std::string sql;
    std::string error;
  };
  // The order matters, because triggers stay in the database: "count refused" first drops the
  // trigger that "rows refused" created. Otherwise the photo rows would fail again and the count
  // would never be reached.
  const std::vector<Case> cases = {
      {"service group", "service", "", R"({"code":"FOLDER_NOT_LOCAL_GROUP"})"},
      {"unknown id", "local-0000000000000000", "", R"({"code":"FOLDER_NOT_LOCAL_GROUP"})"},
      {"rows refused", group.group_id,
       "CREATE TRIGGER no_photos BEFORE INSERT ON photos BEGIN SELECT RAISE(ABORT, 'full'); END",
       R"({"code":"FOLDER_LOCAL_PHOTOS_UPDATE_FAILED","params":{"error":"full"}})"},
      {"count refused", group.group_id,
       "DROP TRIGGER no_photos; CREATE TRIGGER no_count BEFORE UPDATE ON group_masters BEGIN "
       "SELECT RAISE(ABORT, 'frozen'); END",
       R"({"code":"FOLDER_GROUP_PHOTO_COUNT_UPDATE_FAILED","params":{"error":"frozen"}})"},
  };
  for (const auto& c : cases) {
    if (!c.sql.empty()) sql(c.sql);
    auto refreshed = refresh_local_folder_group(app(), c.group_id);
    ASSERT_FALSE(refreshed) << c.name;
    EXPECT_EQ(error_of(refreshed.error()), c.error) << c.name;
  }
  // Without this the frozen count would stay in place for the refreshes that follow.
  sql("DROP TRIGGER no_count");

  // The folder got a new name.
  fs::rename(folder(), folder("Holiday 2024"));
  auto moved = refresh_local_folder_group(app(), group.group_id);
  ASSERT_FALSE(moved);
  EXPECT_EQ(error_of(moved.error()), R"({"code":"FOLDER_NOT_EXISTS_OR_MOVED"})");

  forget_sign_in();
  // The folder is still missing at this point, yet the error is about the user: the sign-in is
  // checked before the folder.
  auto no_user = refresh_local_folder_group(app(), group.group_id);
  ASSERT_FALSE(no_user);
  EXPECT_EQ(error_of(no_user.error()), R"({"code":"USER_NOT_SIGNED_IN"})");

  data.store_sign_in("me");
  // The user is signed in again so that the refresh gets past that check and reaches the database.
  data.fail_database();
  auto unreadable = refresh_local_folder_group(app(), group.group_id);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(
      error_of(unreadable.error()).starts_with(R"({"code":"FOLDER_GROUP_PATH_LOAD_FAILED")"));
}

TEST_F(LocalGroups, RemoveKeepsSelectedPhotosAndWorksTwiceWithoutAUser) {
  data.store_sign_in("me");
  photo(folder() / "a.jpg");
  photo(folder() / "b.jpg");
  const GroupSummary group = add(folder(), 2);
  const std::string kept =
      local_photo_id(group.group_id, folder().string(), (folder() / "b.jpg").string());
  // Selects b.jpg for the user. This row is what should save its photo row from the removal.
  sql("INSERT INTO group_selected_photos VALUES ('me', '" + group.group_id + "', '" + kept +
      "', 1, 't', 't')");
  // Gives the state another group, which must survive, and lists the removed id twice among the
  // enabled ones, to show that every occurrence goes and not just the first.
  data.edit_state([&](BootstrapPayload& p) {
    GroupSummary other;
    other.group_id = "remote-1";
    p.groups.insert(p.groups.begin(), other);
    p.settings.enabled_group_ids = {group.group_id, "remote-1", group.group_id};
  });
  forget_sign_in();
  const std::size_t before = events("bootstrap_updated");

  // The second round finds no group any more and must still succeed with the same rows left. It
  // also announces the state again, hence two more events below.
  for (int round = 0; round < 2; ++round) {
    auto removed = remove_local_folder_group(app(), group.group_id);
    ASSERT_TRUE(removed) << error_of(removed.error());
    EXPECT_EQ(text("SELECT count(*) FROM group_masters"), "0");
    EXPECT_EQ(text("SELECT group_concat(photo_id) FROM photos"), kept);
    EXPECT_EQ(text("SELECT count(*) FROM group_selected_photos"), "1");
  }
  const auto state = data.state();
  ASSERT_EQ(state.groups.size(), 1u);
  EXPECT_EQ(state.groups.front().group_id, "remote-1");
  EXPECT_EQ(state.settings.enabled_group_ids, (std::vector<std::string>{"remote-1"}));
  EXPECT_EQ(events("bootstrap_updated"), before + 2);
  const auto last = json::parse(data.app.shell.events().back().payload);
  EXPECT_EQ(last["groups"].size(), 1u);
}

TEST_F(LocalGroups, RemovingASynchronisedGroupsIdDeletesNothing) {
  // No user is signed in here, and the id belongs to a group that is not local. The call must
  // succeed and touch nothing; removing by id alone would delete the group and both photos.
  sql("INSERT INTO group_masters (group_id, group_name, user_id, group_type) VALUES "
      "('service', 'S', 'me', 'remote'); INSERT INTO photos (photo_id, group_id, uploader_id, "
      "uploader_name) VALUES ('p1', 'service', 'me', 'me'), ('p2', 'service', 'me', 'me')");
  auto removed = remove_local_folder_group(app(), "service");
  ASSERT_TRUE(removed) << error_of(removed.error());
  EXPECT_EQ(text("SELECT count(*) FROM photos"), "2");
  EXPECT_EQ(text("SELECT count(*) FROM group_masters"), "1");
}

TEST_F(LocalGroups, RemoveFailureRollsBack) {
  data.store_sign_in("me");
  photo(folder() / "a.jpg");
  const GroupSummary group = add(folder(), 1);
  // Refuses the deletion of the group row only. The photo row being there afterwards shows that
  // both deletions stand or fall together.
  sql("CREATE TRIGGER keep BEFORE DELETE ON group_masters BEGIN SELECT RAISE(ABORT, 'kept'); "
      "END");
  auto removed = remove_local_folder_group(app(), group.group_id);
  ASSERT_FALSE(removed);
  EXPECT_EQ(error_of(removed.error()),
            R"({"code":"FOLDER_LOCAL_GROUP_DELETE_FAILED","params":{"error":"kept"}})");
  EXPECT_EQ(text("SELECT count(*) FROM photos"), "1");
  // The state is changed only after the database has agreed, so the group is still listed.
  EXPECT_EQ(data.state().groups.size(), 1u);

  data.app.env.set("APPDATA", (pictures.path() / "none" / "x").string());
  // Puts a regular file where the data path needs a folder. It must be in place before the next
  // call, which would otherwise be able to create the folders.
  testing::write_file(pictures.path() / "none", "a file");
  auto no_dirs = remove_local_folder_group(app(), group.group_id);
  ASSERT_FALSE(no_dirs);
  EXPECT_EQ(error_of(no_dirs.error()), R"({"code":"APP_DATA_INIT_FAILED"})");
}

TEST_F(LocalGroups, AFailedStateLockStillSucceedsWithoutAnEvent) {
  data.store_sign_in("me");
  photo(folder() / "a.jpg");
  data.poison_state_lock();
  // Calls the task directly, because the add() helper would wait for state events that a failed
  // lock never lets through.
  auto added = add_local_folder_group_task(app(), folder().string());
  ASSERT_TRUE(added) << error_of(added.error());
  // The background task makes its thumbnail, announces it and then finds the lock failed.
  ASSERT_TRUE(data.app.shell.wait_for_events(kThumbnailReadyEvent, 1));
  auto removed = remove_local_folder_group(app(), added->group_id);
  ASSERT_TRUE(removed) << error_of(removed.error());
  EXPECT_EQ(events("bootstrap_updated"), 0u);
}

TEST_F(LocalGroups, BackgroundThumbnailsOnlyForPhotosThatLackOne) {
  const fs::path dir = folder("mixed");
  photo(dir / "case.jpg");
  photo(dir / "CASE.JPG");
  photo(dir / "kept.jpg");
  photo(dir / "elsewhere.jpg");
  photo(dir / "lost.jpg");
  testing::write_file(dir / "broken.jpg", "not a picture");
  const std::string d = dir.string();
  // The optional fields are turned into quoted literals or NULL further down, whereas deleted_at
  // is pasted in as SQL. That is why its value carries its own quotes.
  struct Row {
    const char* photo_id;
    const char* group_id;
    const char* uploader_id;
    std::optional<std::string> original;
    std::optional<std::string> thumbnail;
    const char* deleted_at = "NULL";
  };
  // p1 and p5 qualify: p5 because its thumbnail file is missing. p2 has a thumbnail on disk, the
  // original of p3 is gone, p4 has no original and p6 does not decode. p7 belongs to another user,
  // p8 is marked as deleted and p9 is in another group. CASE.JPG exists on disk, so p1 can be
  // chosen only because its two paths are equal apart from case, not because a file is missing.
  const std::vector<Row> rows = {
      // Equal up to ASCII case: still the original, so it gets a thumbnail.
      {"p1", "g", "me", d + "/case.jpg", d + "/CASE.JPG"},
      {"p2", "g", "me", d + "/kept.jpg", d + "/elsewhere.jpg"},
      {"p3", "g", "me", d + "/vanished.jpg", d + "/vanished.jpg"},
      {"p4", "g", "me", std::nullopt, d + "/kept.jpg"},
      {"p5", "g", "me", d + "/lost.jpg", d + "/nowhere.jpg"},
      {"p6", "g", "me", d + "/broken.jpg", d + "/broken.jpg"},
      {"p7", "g", "other", d + "/kept.jpg", std::nullopt},
      {"p8", "g", "me", d + "/kept.jpg", std::nullopt, "'yesterday'"},
      {"p9", "h", "me", d + "/kept.jpg", std::nullopt},
  };
  const auto literal = [](const std::optional<std::string>& text) {
    return text ? sql_string_literal(*text) : std::string("NULL");
  };
  for (const Row& row : rows) {
    sql(std::string("INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, "
                    "local_original_path, local_thumbnail_path, deleted_at) VALUES ('") +
        row.photo_id + "', '" + row.group_id + "', '" + row.uploader_id + "', 'x', " +
        literal(row.original) + ", " + literal(row.thumbnail) + ", " + row.deleted_at + ")");
  }
  // Counts the thumbnails made, not the rows looked at: 2 of the 9. The call runs in this thread,
  // so its results can be checked without waiting.
  EXPECT_EQ(make_local_group_thumbnails(data.dirs(), "me", "g", app()), 2u);

  const fs::path thumbnails = data.data_root() / "users" / "me" / "groups" / "g" / "thumbnails";
  std::vector<std::string> ready;
  for (const auto& event : data.app.shell.events_named(kThumbnailReadyEvent)) {
    ready.push_back(event.payload);
  }
  // The payloads are compared as text, so the order of the keys counts. ordered_json keeps them as
  // written, while plain json would sort groupId before photoId.
  EXPECT_EQ(ready, (std::vector<std::string>{
                       nlohmann::ordered_json{{"photoId", "p1"},
                                              {"groupId", "g"},
                                              {"thumbnailPath", (thumbnails / "p1.jpg").string()}}
                           .dump(),
                       nlohmann::ordered_json{{"photoId", "p5"},
                                              {"groupId", "g"},
                                              {"thumbnailPath", (thumbnails / "p5.jpg").string()}}
                           .dump()}));
  // COALESCE is needed because a NULL would make a whole entry NULL, and group_concat leaves those
  // out: p7, p8 and p9 would vanish from the string. p6 stays as it was, so a picture that fails
  // to decode leaves no mark in its row.
  EXPECT_EQ(text("SELECT group_concat(photo_id || '=' || COALESCE(local_thumbnail_path, '-') || "
                 "'|' || COALESCE(download_state, '-'), ';') FROM (SELECT * FROM photos ORDER BY "
                 "photo_id)"),
            "p1=" + (thumbnails / "p1.jpg").string() + "|downloaded;" + "p2=" + d +
                "/elsewhere.jpg|none;p3=" + d + "/vanished.jpg|none;p4=" + d +
                "/kept.jpg|none;p5=" + (thumbnails / "p5.jpg").string() + "|downloaded;p6=" + d +
                "/broken.jpg|none;p7=-|none;p8=-|none;p9=-|none");
  EXPECT_FALSE(fs::exists(thumbnails / "p6.jpg"));
  EXPECT_EQ(events("bootstrap_updated"), 0u);  // announcing the state is the task's part
}

TEST_F(LocalGroups, AThumbnailWhoseRowIsRefusedIsShownAndLogged) {
  const fs::path dir = folder("refused");
  photo(dir / "a.jpg");
  const std::string original = sql_string_literal((dir / "a.jpg").string());
  sql("INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, local_original_path, "
      "local_thumbnail_path) VALUES ('p1', 'g', 'me', 'x', " +
      original + ", " + original + ")");
  // Created after the insert and limited to updates, so the photo is found and its thumbnail made,
  // and only storing the new path fails.
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON photos BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The result is still 1 and the event is still sent: a refused row does not undo a thumbnail
  // that is already on disk. The failure shows only in the log.
  EXPECT_EQ(make_local_group_thumbnails(data.dirs(), "me", "g", app()), 1u);
  EXPECT_EQ(data.app.shell.events_named(kThumbnailReadyEvent).size(), 1u);
  const std::string log = testing::read_file(data.dirs().logs / "photo_sync.log");
  EXPECT_NE(log.find("] thumbnail_gen photo_id=p1 row_update_failed error="), std::string::npos)
      << log;
  EXPECT_NE(log.find("refused"), std::string::npos) << log;
}

TEST_F(LocalGroups, CommandsReplyWithTheRecordTheCountAndNull) {
  data.store_sign_in("me");
  photo(folder() / "a.jpg");
  Dispatcher dispatcher(app(), command_table());
  // Sends one command through the dispatcher, as the page would, and waits for its reply. If none
  // comes, the count check fails and an empty reply is returned, so that front() is not called on
  // an empty list.
  const auto call = [&](std::string name, json args) {
    testing::ReplyLog log;
    dispatcher.handle(CommandCall{std::move(name), std::move(args), "main"}, log.responder());
    const auto replies = log.wait_for(1);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? testing::ReplyLog::Reply{} : replies.front();
  };
  const auto added = call("add_local_folder_group", {{"folderPath", folder().string()}});
  ASSERT_TRUE(added.resolved) << added.text;
  const auto record = json::parse(added.text);
  EXPECT_EQ(record["groupId"], local_group_id(folder().string()));
  EXPECT_EQ(record["emoji"], "\xf0\x9f\x93\x81");
  EXPECT_EQ(record["photoCount"], 1);
  // Lets the add's background work finish first, so that it does not overlap with the refresh
  // below.
  ASSERT_TRUE(data.app.shell.wait_for_events("bootstrap_updated", 2));

  photo(folder() / "b.jpg");
  const auto refreshed = call("refresh_local_folder_group", {{"groupId", record["groupId"]}});
  EXPECT_TRUE(refreshed.resolved);
  // The reply is JSON text: a bare number for the refresh and null for the removal.
  EXPECT_EQ(refreshed.text, "2");
  const auto removed = call("remove_local_folder_group", {{"groupId", record["groupId"]}});
  EXPECT_TRUE(removed.resolved);
  EXPECT_EQ(removed.text, "null");
  // After the removal the id is unknown, so the same command that succeeded before is now
  // rejected, with the error's JSON as the text.
  const auto refused = call("refresh_local_folder_group", {{"groupId", record["groupId"]}});
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.text, R"({"code":"FOLDER_NOT_LOCAL_GROUP"})");
}

}  // namespace
}  // namespace tovanel
