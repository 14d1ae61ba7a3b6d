// Group summaries with their derived counts, the upsert from the service and
// the rows of local folder groups.
#include "storage/db/group_records.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/db_fixture.hpp"
#include "support/photo_rows.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using testing::DbFixture;
using testing::insert_group;
using testing::insert_photo;

// On an error the failure is recorded and an empty list returned, so a test goes on and fails
// again at its next look-up.
std::vector<GroupSummary> summaries(DbFixture& f, std::string_view user = "u") {
  auto groups = fetch_group_summaries(f.database, f.dirs(), user);
  EXPECT_TRUE(groups) << groups.error();
  return groups.value_or(std::vector<GroupSummary>{});
}

// Returns a reference into the list it is given, so keep that list in a variable for as long as
// the result is used.
const GroupSummary& by_id(const std::vector<GroupSummary>& groups, std::string_view id) {
  for (const auto& group : groups) {
    if (group.group_id == id) return group;
  }
  // An exception ends the test at once, as there is no group a reference could point to.
  throw std::runtime_error("no group " + std::string(id));
}

std::vector<std::string> ids_of(const std::vector<GroupSummary>& groups) {
  std::vector<std::string> ids;
  for (const auto& group : groups) ids.push_back(group.group_id);
  return ids;
}

// Builds a distinct id from its arguments: group "members" with n = 3 and deleted gives
// "members-m3d", with deleted_at set to 'gone'. Without the flag, n = 1 gives "members-m1" and a
// NULL deleted_at.
void add_member(DbFixture& f, std::string_view group, int n, bool deleted = false) {
  f.exec(
      fmt::format("INSERT INTO group_members (member_id, group_id, deleted_at) VALUES "
                  "('{}-m{}{}', '{}', {})",
                  group, n, deleted ? "d" : "", group, deleted ? "'gone'" : "NULL"));
}

// Each count has a stored value and better sources that replace it when they have something to
// count. Each group here supplies a different source, so that the order of preference can be read
// from the table at the end.
TEST(GroupSummaries, DerivedPhotoAndMemberCounts) {
  DbFixture f;
  for (const auto* id : {"members", "uploaders", "stored", "local-photo"}) {
    insert_group(f, {.group_id = id});
  }
  // Has no WHERE, so the four groups must already exist. 40 and 9 differ from every derived count,
  // which makes it visible where a number came from.
  f.exec("UPDATE group_masters SET photo_count = 40, member_count = 9");

  add_member(f, "members", 1);
  add_member(f, "members", 2);
  // A deleted member row does not count, so this group has 2 members and not 3.
  add_member(f, "members", 3, true);
  int n = 0;
  // Four photos from three different uploaders: without member rows, the member count is the
  // number of distinct uploaders. These photos have no local file, so the photo count stays at the
  // stored 40.
  for (const auto* uploader : {"x", "y", "z", "x"}) {
    insert_photo(
        f, {.photo_id = fmt::format("u{}", ++n), .group_id = "uploaders", .uploader_id = uploader});
  }
  // Would change both numbers if deleted rows counted: uploader w would make 4 members, and the
  // local thumbnail would bring the photo count down from 40 to 1.
  insert_photo(f, {.photo_id = "dead",
                   .group_id = "uploaders",
                   .uploader_id = "w",
                   .local_thumbnail_sql = "'/t'",
                   .deleted_at_sql = "'gone'"});
  // A single live photo with a local file is enough to replace the stored 40 by 1, and its one
  // uploader replaces the stored 9.
  insert_photo(f, {.photo_id = "lp", .group_id = "local-photo", .local_thumbnail_sql = "'/t'"});

  struct Case {
    std::string group;
    std::uint32_t photos, members;
  };
  const auto groups = summaries(f);
  for (const Case& c : std::vector<Case>{
           {"members", 40, 2}, {"uploaders", 40, 3}, {"stored", 40, 9}, {"local-photo", 1, 1}}) {
    EXPECT_EQ(by_id(groups, c.group).photo_count, c.photos) << c.group;
    EXPECT_EQ(by_id(groups, c.group).member_count, c.members) << c.group;
  }
}

// A photo may have a database row, a thumbnail and an original at the same time, so the count is
// of distinct names across these sources.
TEST(GroupSummaries, FileStemsInTheCacheFoldersCountOnce) {
  DbFixture f;
  insert_group(f, {.group_id = "g/1", .user_id = "me:you"});
  insert_group(f, {.group_id = "empty", .user_id = "me:you"});
  f.exec("UPDATE group_masters SET photo_count = 40");
  // Has the same name as two of the files below and must not be counted a third time.
  insert_photo(f, {.photo_id = "a", .group_id = "g/1", .local_thumbnail_sql = "'/t'"});

  // The folder names pass through the file-name sanitiser.
  const auto group = f.dirs().users / "me_you" / "groups" / "g_1";
  for (const auto* name : {"thumbnails/a.jpg", "thumbnails/b.jpg", "originals/a.png",
                           "originals/c.heic", "originals/d.tar.gz"}) {
    std::filesystem::create_directories((group / name).parent_path());
    testing::write_file(group / name, "x");
  }
  // A folder whose name looks like an image; only regular entries such as the files above add to
  // the count.
  std::filesystem::create_directories(group / "originals" / "folder.jpg");
  // An existing cache folder with nothing in it gives no count of its own, so the stored 40 is
  // kept for this group.
  std::filesystem::create_directories(f.dirs().users / "me_you" / "groups" / "empty" /
                                      "thumbnails");

  const auto groups = summaries(f, "me:you");
  // Only the last extension is cut off, so "d.tar.gz" counts as "d.tar".
  EXPECT_EQ(by_id(groups, "g/1").photo_count, 4u);  // a, b, c, d.tar
  EXPECT_EQ(by_id(groups, "empty").photo_count, 40u);
}

TEST(GroupSummaries, ColumnsTypeAndFolderPath) {
  DbFixture f;
  f.exec(
      "INSERT INTO group_masters (group_id, group_name, user_id, group_type, emoji, "
      "local_cover_path, cover_url, cover_object_key, is_owner, is_shared, last_activity_at, "
      "group_description, updated_at) VALUES "
      "('r', 'Remote', 'u', 'remote', 'tree', '/c.jpg', 'https://c', 'ck', 1, 5, 'act', "
      "'ignored for remote', '3'), "
      "('l', 'Local', 'u', 'local', 'home', NULL, NULL, NULL, 0, 0, NULL, '/home/me/Pics', '2'), "
      "('n', 'No path', 'u', 'local', 'home', NULL, NULL, NULL, 0, 0, NULL, NULL, '1'), "
      "('g', 'General', 'u', 'general', 'home', NULL, NULL, NULL, 0, 0, NULL, '/x', '0'), "
      "('b', 'Blob type', 'u', X'6C6F63616C', 'home', NULL, NULL, NULL, 0, 0, NULL, '/x', '0')");
  const auto groups = summaries(f);
  // The values are positional and follow the field order of GroupSummary, so a field added or
  // moved there must be matched here. The 5 stored in is_shared reads as true, and the description
  // of a remote group does not become a folder path.
  const GroupSummary remote{"r",         "Remote", "tree",       "remote", "/c.jpg", std::nullopt,
                            "https://c", "ck",     std::nullopt, 0,        0,        true,
                            true,        "act"};
  EXPECT_EQ(by_id(groups, "r"), remote);
  EXPECT_EQ(by_id(groups, "l").group_type, "local");
  EXPECT_EQ(by_id(groups, "l").local_folder_path, "/home/me/Pics");
  EXPECT_EQ(by_id(groups, "n").group_type, "local");
  // A local group without a path is still listed as local; the folder is simply not set.
  EXPECT_EQ(by_id(groups, "n").local_folder_path, std::nullopt);
  // A type other than the text 'local' is reported as remote, and the path in the description is
  // then left out. This holds for 'general' and for the type stored as a blob.
  EXPECT_EQ(by_id(groups, "g").group_type, "remote");
  EXPECT_EQ(by_id(groups, "g").local_folder_path, std::nullopt);
  EXPECT_EQ(by_id(groups, "b").group_type, "remote");

  // A negative number does not fit the unsigned count. One such row fails the whole list, although
  // the other groups could be read.
  f.exec("UPDATE group_masters SET photo_count = -1 WHERE group_id = 'g'");
  EXPECT_FALSE(fetch_group_summaries(f.database, f.dirs(), "u"));
  // Puts the count right again, so that the blob in the emoji column is the only reason left for
  // the second failure.
  f.exec("UPDATE group_masters SET photo_count = 0, emoji = X'00' WHERE group_id = 'g'");
  EXPECT_FALSE(fetch_group_summaries(f.database, f.dirs(), "u"));
}

TEST(GroupSummaries, NewestFirstThenNameInByteOrder) {
  DbFixture f;
  insert_group(f, {.group_id = "apple", .group_name_sql = "'apple'"});
  // Has the same time as "apple", so the name decides. In byte order "Z" (0x5A) comes before "a"
  // (0x61), whereas an order without regard to case would put apple first.
  insert_group(f, {.group_id = "zoo", .group_name_sql = "'Zoo'"});
  insert_group(f, {.group_id = "newest", .updated_at_sql = "'2025-01-01 00:00:00'"});
  insert_group(f, {.group_id = "created", .updated_at_sql = "NULL"});
  // With no updated_at the creation time is used in its place, which puts this group right after
  // "newest". The group "timeless" gets no such time here and comes last.
  f.exec("UPDATE group_masters SET created_at = '2024-06-01' WHERE group_id = 'created'");
  insert_group(f, {.group_id = "timeless", .updated_at_sql = "NULL"});
  // A deleted group and one that belongs to another user complete the set; neither may appear in
  // the result.
  insert_group(f, {.group_id = "deleted", .deleted_at_sql = "'gone'"});
  insert_group(f, {.group_id = "theirs", .user_id = "v"});
  EXPECT_EQ(ids_of(summaries(f)),
            (std::vector<std::string>{"newest", "created", "zoo", "apple", "timeless"}));
}

// Describes a group as the service might report it. The local type and folder are filled in so
// that a test can see them ignored, and the local cover path is left unset to show that a stored
// one survives.
GroupSummary remote_record(std::string id) {
  GroupSummary group;
  group.group_id = std::move(id);
  group.group_name = "From service";
  group.emoji = "star";
  group.group_type = "local";  // ignored
  group.local_folder_path = "/ignored";
  group.cover_url = "https://cover";
  group.member_count = 4;
  group.photo_count = 12;
  group.is_owner = true;
  group.last_activity_at = "2024-07-07";
  return group;
}

TEST(UpsertGroupMasters, WritesRemoteGroupsAndNeverTurnsLocalOnes) {
  DbFixture f;
  f.exec(
      "INSERT INTO group_masters (group_id, group_name, user_id, group_type, group_description, "
      "local_cover_path, created_at) VALUES ('folder', 'Pics', 'u', 'local', '/home/me/Pics', "
      "'/cover.jpg', 'created')");
  insert_group(f, {.group_id = "deleted", .deleted_at_sql = "'gone'"});

  auto folder = remote_record("folder");
  // One call covers the three situations: a new id, an id held by a local folder group and an id
  // marked as deleted.
  ASSERT_TRUE(upsert_group_masters(f.database, f.dirs(), "u",
                                   {remote_record("new"), folder, remote_record("deleted")}));
  // Joins the chosen columns into one string. In SQL a single NULL makes the whole concatenation
  // NULL, which is why a column that may be empty is wrapped in ifnull.
  const auto row = [&](std::string_view id, std::string_view columns) {
    return f.query_text(
        fmt::format("SELECT {} FROM group_masters WHERE group_id = '{}'", columns, id));
  };
  // The digits 1110 are is_owner, can_edit, can_delete and is_shared: ownership grants both
  // rights. The emoji also fills group_icon, and "none" shows that the folder path in the record
  // was not stored.
  EXPECT_EQ(row("new",
                "group_type || '|' || group_icon || '|' || emoji || '|' || is_owner || "
                "can_edit || can_delete || is_shared || '|' || sync_state || '|' || "
                "max_members || '|' || ifnull(group_description, 'none')"),
            "remote|star|star|1110|synced|10|none");
  // A local group takes the name and the photo count from the record but keeps its type, folder,
  // cover and creation time. Losing the type or the folder would cut it off from its pictures on
  // disk.
  EXPECT_EQ(row("folder",
                "group_type || '|' || group_description || '|' || local_cover_path || "
                "'|' || group_name || '|' || photo_count || '|' || created_at"),
            "local|/home/me/Pics|/cover.jpg|From service|12|created");
  // An upsert does not bring a deleted group back.
  EXPECT_EQ(row("deleted", "deleted_at"), "gone");

  folder.local_cover_path = "/new-cover.jpg";
  folder.is_owner = false;
  ASSERT_TRUE(upsert_group_masters(f.database, f.dirs(), "u", {folder}));
  // A cover that is given replaces the stored one, and the two zeros show the right to edit going
  // away with ownership.
  EXPECT_EQ(row("folder", "local_cover_path || is_owner || can_edit"), "/new-cover.jpg00");
  EXPECT_TRUE(upsert_group_masters(f.database, f.dirs(), "u", {}));

  // Makes one record of a batch fail inside SQLite, which ordinary input would not do.
  f.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON group_masters WHEN NEW.group_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto renamed = remote_record("new");
  renamed.group_name = "Renamed";
  // The rename comes first and would succeed by itself. It must be undone with the rest when the
  // second record fails, so the name stays as it was.
  EXPECT_FALSE(upsert_group_masters(f.database, f.dirs(), "u", {renamed, remote_record("bad")}));
  EXPECT_EQ(row("new", "group_name"), "From service");
}

TEST(LocalFolderGroups, DescriptionCountAndPhotoRows) {
  DbFixture f;
  f.exec(
      "INSERT INTO group_masters (group_id, group_name, user_id, group_type, group_description, "
      "updated_at) VALUES ('folder', 'Pics', 'u', 'local', '/home/me/Pics', '2000-01-01'), "
      "('bare', 'Bare', 'u', 'local', NULL, '2000-01-01'), "
      "('remote', 'R', 'u', 'remote', '/not/a/folder', '2000-01-01')");
  struct Case {
    std::string group;
    std::optional<std::string> description;
  };
  for (const Case& c : std::vector<Case>{{"folder", "/home/me/Pics"},
                                         {"bare", std::nullopt},
                                         {"remote", std::nullopt},
                                         {"missing", std::nullopt}}) {
    // A remote group and an unknown id give an empty value, not an error, although the remote row
    // does have a description.
    auto description = fetch_local_group_description(f.database, f.dirs(), c.group);
    ASSERT_TRUE(description) << description.error();
    EXPECT_EQ(*description, c.description) << c.group;
  }

  ASSERT_TRUE(update_local_group_photo_count(f.database, f.dirs(), "folder", 3));
  // Succeeds without changing a row, because the update applies to local groups alone; the unknown
  // id below is treated the same way.
  ASSERT_TRUE(update_local_group_photo_count(f.database, f.dirs(), "remote", 3));
  EXPECT_TRUE(update_local_group_photo_count(f.database, f.dirs(), "missing", 3));
  // The expected "311" is the count 3, then 1 for equal times in both columns, then 1 for a time
  // that is no longer the old one.
  EXPECT_EQ(
      f.query_text("SELECT photo_count || (updated_at = last_activity_at) || "
                   "(updated_at <> '2000-01-01') FROM group_masters WHERE group_id = 'folder'"),
      "311");
  // The count is still 0, followed directly by the untouched date "2000-01-01".
  EXPECT_EQ(f.query_text("SELECT photo_count || updated_at FROM group_masters WHERE group_id = "
                         "'remote'"),
            "02000-01-01");
  EXPECT_EQ(summaries(f).front().group_id, "folder");  // just rescanned

  // Sits in the group about to be replaced and must disappear, while the next photo, in another
  // group, must stay.
  insert_photo(f, {.photo_id = "stale", .group_id = "folder", .uploader_id = "u"});
  insert_photo(f, {.photo_id = "kept", .group_id = "bare", .uploader_id = "u"});
  f.exec("INSERT INTO group_selected_photos VALUES ('u', 'folder', 'stale', 1, 't', 't')");
  // The photos are passed as p2 before p1, so the sorted check below does not depend on the order
  // of insertion.
  ASSERT_TRUE(replace_local_group_photos(
      f.database, f.dirs(), "u", "folder",
      {{"p2", "/home/me/Pics/b.jpg"}, {"p1", std::string("/home/me/Pics/\xff.jpg")}}));
  // The same path serves as original and thumbnail, since the picture already lies on disk. For
  // the same reason the rows are marked as local and downloaded, and the user's id fills the
  // uploader name.
  EXPECT_EQ(f.query_text("SELECT group_concat(photo_id || '=' || local_original_path || '|' || "
                         "local_thumbnail_path || '|' || uploader_name || '|' || is_mine || "
                         "upload_state || '|' || download_state || '|' || "
                         "(uploaded_at IS NOT NULL), ';') FROM (SELECT * FROM photos WHERE "
                         "group_id = 'folder' ORDER BY photo_id)"),
            // A path that is not UTF-8 is kept as a file: URI of its bytes.
            "p1=file:///home/me/Pics/%FF.jpg|file:///home/me/Pics/%FF.jpg|u|1local|"
            "downloaded|1;p2=/home/me/Pics/b.jpg|/home/me/Pics/b.jpg|u|1local|downloaded|1");
  EXPECT_EQ(f.query_int("SELECT count(*) FROM photos WHERE photo_id = 'kept'"), 1);
  EXPECT_EQ(f.query_int("SELECT count(*) FROM group_selected_photos"), 1);  // not ours to drop

  auto ids = fetch_uploader_photo_ids(f.database, f.dirs(), "u", "folder");
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<std::string>{"p1", "p2"}));
  // An uploader without photos gives an empty list and not an error.
  EXPECT_TRUE(fetch_uploader_photo_ids(f.database, f.dirs(), "someone", "folder")->empty());

  // A repeated photo id leaves the previous rows.
  EXPECT_FALSE(replace_local_group_photos(f.database, f.dirs(), "u", "folder",
                                          {{"p3", "/a.jpg"}, {"p3", "/b.jpg"}}));
  // p1 and p2 are still there, so deleting the old rows and inserting the new ones happen in one
  // transaction.
  EXPECT_EQ(f.query_int("SELECT count(*) FROM photos WHERE group_id = 'folder'"), 2);
  // An empty list is a valid replacement and clears the group.
  ASSERT_TRUE(replace_local_group_photos(f.database, f.dirs(), "u", "folder", {}));
  EXPECT_EQ(f.query_int("SELECT count(*) FROM photos WHERE group_id = 'folder'"), 0);
}

TEST(LocalFolderGroups, FoldersOfEveryLiveLocalGroup) {
  DbFixture f;
  // Having no groups is a success with an empty list.
  auto none = fetch_local_group_folders(f.database, f.dirs());
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  // Two rows qualify. The others drop out for being deleted, for a NULL or empty description, for
  // one that is a blob or is text with the byte FF, which UTF-8 never contains, or for a type
  // other than local. An unusable path is skipped without failing the call.
  f.exec(
      "INSERT INTO group_masters (group_id, group_name, user_id, group_type, group_description, "
      "deleted_at) VALUES ('b', 'B', 'u', 'local', '/home/me/사진', NULL), "
      "('a', 'A', 'guest', 'local', '/media/card/DCIM', NULL), "
      "('gone', 'G', 'u', 'local', '/home/me/old', 'yesterday'), "
      "('bare', 'Bare', 'u', 'local', NULL, NULL), ('empty', 'E', 'u', 'local', '', NULL), "
      "('bytes', 'Y', 'u', 'local', X'2FFF', NULL), "
      "('latin', 'L', 'u', 'local', CAST(X'2FFF' AS TEXT), NULL), "
      "('remote', 'R', 'u', 'remote', '/not/a/folder', NULL), "
      "('general', 'G', 'u', 'general', '/not/either', NULL)");
  auto folders = fetch_local_group_folders(f.database, f.dirs());
  ASSERT_TRUE(folders) << folders.error();
  // The folders belong to two different users, so the query does not filter by user. The result
  // has group a before group b, which is neither the order of insertion nor that of the paths.
  EXPECT_EQ(*folders, (std::vector<std::string>{"/media/card/DCIM", "/home/me/사진"}));
}

TEST(LocalFolderGroups, UploaderIdsIncludeDeletedRowsInByteOrder) {
  DbFixture f;
  insert_photo(f, {.photo_id = "b", .group_id = "g", .uploader_id = "me"});
  // Differs from "b" only in case and is deleted, yet it is listed, and first, since "B" (0x42)
  // sorts before "b" (0x62).
  insert_photo(f, {.photo_id = "B", .group_id = "g", .uploader_id = "me", .deleted_at_sql = "'x'"});
  // Differs in the uploader, and the next row in the group; each must be left out for that reason
  // alone.
  insert_photo(f, {.photo_id = "a", .group_id = "g", .uploader_id = "other"});
  insert_photo(f, {.photo_id = "c", .group_id = "h", .uploader_id = "me"});
  EXPECT_EQ(fetch_uploader_photo_ids(f.database, f.dirs(), "me", "g").value(),
            (std::vector<std::string>{"B", "b"}));
}

}  // namespace
}  // namespace tovanel
