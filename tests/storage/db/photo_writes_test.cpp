// Photo upserts, local paths, the newest photo time, wallpaper-folder paths and
// the selection replace with its shrink guard.
#include "storage/db/photo_writes.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "storage/db/photo_reads.hpp"
#include "support/db_fixture.hpp"
#include "support/photo_rows.hpp"

namespace tovanel {
namespace {

using testing::DbFixture;
using testing::insert_group;
using testing::insert_photo;

// Sets every remote field except thumbnail_object_key and leaves local paths, caption and upload
// time unset, so a test adds only the field it is about. The "new" endings tell these values from
// those of a row stored earlier.
PhotoItem synced_photo(std::string id) {
  PhotoItem photo;
  photo.photo_id = std::move(id);
  photo.group_id = "g";
  photo.uploader_id = "up";
  photo.uploader_name = "Ana";
  photo.original_remote_url = "https://o/new";
  photo.thumbnail_remote_url = "https://t/new";
  photo.original_object_key = "ok-new";
  photo.download_state = "none";
  return photo;
}

// Name and id are pasted into the SQL unescaped, so pass plain identifiers only. An SQL NULL comes
// back as the text "NULL", while "<no row>" means the query gave nothing, which keeps a missing
// photo apart from an empty column.
std::string column(DbFixture& f, std::string_view photo_id, std::string_view name) {
  return f.query_text(fmt::format("SELECT {} FROM photos WHERE photo_id = '{}'", name, photo_id))
      .value_or("<no row>");
}

TEST(UpsertPhotos, EmptyListNeverOpensTheDatabase) {
  DbFixture f;
  // The success alone would prove little; the file check below shows that neither the fixture nor
  // the call created a database for nothing to write.
  ASSERT_TRUE(upsert_photos(f.database, f.dirs(), {}));
  EXPECT_FALSE(std::filesystem::exists(f.file()));
}

TEST(UpsertPhotos, NewRowsTakeTheRecordAndTheDefaults) {
  DbFixture f;
  PhotoItem photo = synced_photo("p");
  photo.local_thumbnail_path = "/t.jpg";
  photo.caption = "hello";
  photo.uploaded_at = "2024-05-01T00:00:00Z";
  photo.liked_count = 7;  // not stored
  ASSERT_TRUE(upsert_photos(f.database, f.dirs(), {photo}));
  // Mixes values copied from the record with those filled in for fields the record leaves out:
  // tags and liked_by become empty JSON lists, and absent optional texts become NULL.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"group_id", "g"},
      {"uploader_name", "Ana"},
      {"uploader_photo_url", "NULL"},
      {"original_remote_url", "https://o/new"},
      {"thumbnail_object_key", "NULL"},
      {"local_thumbnail_path", "/t.jpg"},
      {"local_original_path", "NULL"},
      {"caption", "hello"},
      {"tags", "[]"},
      {"liked_by", "[]"},
      {"is_mine", "0"},
      {"upload_state", "synced"},
      {"download_state", "none"},
      {"uploaded_at", "2024-05-01T00:00:00Z"},
      {"deleted_at", "NULL"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(column(f, "p", name), value) << name;
}

TEST(UpsertPhotos, RefreshKeepsWhatOnlyThisInstallationKnows) {
  DbFixture f;
  // Each column checked below starts with a value that the record either lacks or contradicts, so
  // the result shows whether the refresh kept it or replaced it. The row also starts out deleted
  // and pending.
  f.exec(
      "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, original_remote_url, "
      "thumbnail_remote_url, original_object_key, thumbnail_object_key, local_original_path, "
      "local_thumbnail_path, caption, tags, liked_by, taken_at, uploaded_at, created_at, "
      "upload_state, download_state, deleted_at) VALUES ('p', 'old-g', 'old-up', 'Old', "
      "'https://o/old', 'https://t/old', 'ok-old', 'tk-old', '/o.jpg', '/t.jpg', 'kept caption', "
      "'[\"tag\"]', '[\"x\"]', 'taken', 'stored-upload', 'created', 'pending', 'downloaded', "
      "'2024-01-01 00:00:00')");
  PhotoItem photo = synced_photo("p");  // no local paths, caption, upload time or thumb key
  ASSERT_TRUE(upsert_photos(f.database, f.dirs(), {photo}));
  // Three rules meet here. Remote fields follow the record even when absent, local paths, caption
  // and upload time survive an absent value, and the states are reset. So download_state goes from
  // "downloaded" to "none" although /o.jpg stays.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"group_id", "g"},
      {"uploader_id", "up"},
      {"original_remote_url", "https://o/new"},
      {"thumbnail_remote_url", "https://t/new"},
      {"original_object_key", "ok-new"},
      {"thumbnail_object_key", "NULL"},  // absent clears
      {"local_original_path", "/o.jpg"},
      {"local_thumbnail_path", "/t.jpg"},
      {"caption", "kept caption"},
      {"tags", "[\"tag\"]"},
      {"liked_by", "[\"x\"]"},
      {"taken_at", "taken"},
      {"created_at", "created"},
      {"uploaded_at", "stored-upload"},
      {"upload_state", "synced"},
      {"download_state", "none"},
      {"deleted_at", "NULL"},  // live again
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(column(f, "p", name), value) << name;

  // The counterpart of the keeping rule: once the record does carry one of these values, it wins
  // over the stored one.
  photo.local_original_path = "/new.jpg";
  photo.caption = "new caption";
  photo.uploaded_at = "new-upload";
  ASSERT_TRUE(upsert_photos(f.database, f.dirs(), {photo}));
  EXPECT_EQ(column(f, "p", "local_original_path"), "/new.jpg");
  EXPECT_EQ(column(f, "p", "caption"), "new caption");
  EXPECT_EQ(column(f, "p", "uploaded_at"), "new-upload");
}

TEST(UpsertPhotos, OneFailingRowRollsBackTheWholeList) {
  DbFixture f;
  // Stored before the upsert, so that the rollback is checked against an update of an existing row
  // as well as against a fresh insert.
  insert_photo(f, {.photo_id = "known", .group_id = "g"});
  // RAISE(ABORT) undoes only the statement that hit it. A row written earlier in the list goes
  // away only if the upsert rolls back its whole transaction, which is what this trigger brings
  // out.
  f.exec(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON photos WHEN NEW.photo_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  PhotoItem renamed = synced_photo("known");
  renamed.uploader_name = "Changed";
  // The order matters: "first" is written before the failure and must vanish, and "known" comes
  // after it and must keep its old name.
  auto stored =
      upsert_photos(f.database, f.dirs(), {synced_photo("first"), synced_photo("bad"), renamed});
  ASSERT_FALSE(stored);
  // The text raised inside SQLite reaches the caller unchanged.
  EXPECT_EQ(stored.error(), "refused by test");
  EXPECT_EQ(f.query_int("SELECT count(*) FROM photos"), 1);
  EXPECT_EQ(column(f, "known", "uploader_name"), "Uploader");
}

TEST(PhotoLocalPaths, UpdateAndFetch) {
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  // This group belongs to "v", so photo "q" in it must not appear in the list fetched for "u"
  // further down.
  insert_group(f, {.group_id = "other", .user_id = "v"});
  insert_photo(f, {.photo_id = "p",
                   .group_id = "g",
                   .local_original_sql = "'/o.jpg'",
                   .local_thumbnail_sql = "'/t.jpg'"});
  insert_photo(f, {.photo_id = "q", .group_id = "other"});
  insert_photo(f, {.photo_id = "dead", .group_id = "g", .deleted_at_sql = "'x'"});

  // The thumbnail path comes before the original path in the arguments. An absent path leaves the
  // stored one alone, while the download state is written on each call.
  ASSERT_TRUE(update_photo_local_paths(f.database, f.dirs(), "p", std::nullopt, std::nullopt,
                                       "downloading"));
  EXPECT_EQ(column(f, "p", "local_original_path"), "/o.jpg");
  EXPECT_EQ(column(f, "p", "local_thumbnail_path"), "/t.jpg");
  EXPECT_EQ(column(f, "p", "download_state"), "downloading");
  // This has force only while insert_photo gives new rows that very updated_at value; change the
  // two together.
  EXPECT_NE(column(f, "p", "updated_at"), "2020-01-01 00:00:00");

  ASSERT_TRUE(
      update_photo_local_paths(f.database, f.dirs(), "p", "/t2.jpg", std::nullopt, "downloaded"));
  EXPECT_EQ(column(f, "p", "local_thumbnail_path"), "/t2.jpg");
  EXPECT_EQ(column(f, "p", "local_original_path"), "/o.jpg");
  // Another user's and a deleted row are matched by id alone; an unknown id is no error.
  ASSERT_TRUE(update_photo_local_paths(f.database, f.dirs(), "dead", std::nullopt, "/d.jpg", "x"));
  EXPECT_EQ(column(f, "dead", "local_original_path"), "/d.jpg");
  EXPECT_TRUE(update_photo_local_paths(f.database, f.dirs(), "nope", "/a", "/b", "x"));

  auto states = fetch_photo_local_states(f.database, f.dirs(), "u");
  ASSERT_TRUE(states) << states.error();
  // Only "p" is left: "q" sits in another user's group and "dead" is deleted, even though its path
  // could be updated above.
  EXPECT_EQ(*states, (std::vector<PhotoLocalState>{{"p", "/t2.jpg", "/o.jpg", "downloaded"}}));

  // A blob where text belongs fails the whole fetch; the row is neither skipped nor read as having
  // no path.
  f.exec("UPDATE photos SET local_original_path = X'00' WHERE photo_id = 'p'");
  EXPECT_FALSE(fetch_photo_local_states(f.database, f.dirs(), "u"));
}

TEST(GroupLastPhotoTime, NewestOfTheFirstTimeEachPhotoHas) {
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  insert_group(f, {.group_id = "empty"});
  insert_group(f, {.group_id = "gone", .deleted_at_sql = "'x'"});
  insert_group(f, {.group_id = "theirs", .user_id = "v"});
  insert_photo(f, {.photo_id = "a", .group_id = "g", .uploaded_at_sql = "'2024-01-01'"});
  insert_photo(f, {.photo_id = "b", .group_id = "g", .updated_at_sql = "'2024-02-01'"});
  // Has the latest time of all but is deleted, so it must not decide the result.
  insert_photo(f, {.photo_id = "c",
                   .group_id = "g",
                   .uploaded_at_sql = "'2025-01-01'",
                   .deleted_at_sql = "'x'"});
  // Gives "a" a creation time later than the expected answer. A plain maximum over all time
  // columns would return 2024-03-01; taking uploaded_at first makes "a" count as 2024-01-01, and
  // "b" wins with 2024-02-01.
  f.exec("UPDATE photos SET updated_at = NULL, created_at = '2024-03-01' WHERE photo_id = 'a'");
  // The next three photos each have one reason not to count: a deleted group, a group of another
  // user, and a deleted photo in a live group.
  insert_photo(f, {.photo_id = "d", .group_id = "gone"});
  insert_photo(f, {.photo_id = "e", .group_id = "theirs"});
  insert_photo(f, {.photo_id = "f", .group_id = "empty", .deleted_at_sql = "'x'"});

  struct Case {
    std::string group;
    std::optional<std::string> time;
  };
  for (const Case& c : std::vector<Case>{{"g", "2024-02-01"},
                                         {"empty", std::nullopt},
                                         {"gone", std::nullopt},
                                         {"theirs", std::nullopt},
                                         {"unknown", std::nullopt}}) {
    auto time = fetch_group_last_photo_time(f.database, f.dirs(), "u", c.group);
    // Having no time is a success holding an empty optional, not an error, so the call and its
    // value are checked apart.
    ASSERT_TRUE(time) << time.error();
    EXPECT_EQ(*time, c.time) << c.group;
  }
  // Without its update time "b" no longer has anything later than "a" to offer, and the answer
  // falls back to the upload time of "a".
  f.exec("UPDATE photos SET uploaded_at = NULL, updated_at = NULL WHERE photo_id = 'b'");
  EXPECT_EQ(fetch_group_last_photo_time(f.database, f.dirs(), "u", "g").value(), "2024-01-01");
}

TEST(PhotoLocalPaths, StatesOfGivenIdsMatchTheWholeListNarrowedToThem) {
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  insert_group(f, {.group_id = "theirs", .user_id = "v"});
  // Creates p0 to p1199 in one statement, which is much quicker than 1200 helper calls. Every
  // third photo has a thumbnail path and the others have NULL, so the comparison covers both
  // kinds.
  f.exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
      "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, updated_at, "
      "local_thumbnail_path) SELECT 'p' || i, 'g', 'up', 'Uploader', '2020-01-01 00:00:00', "
      "CASE WHEN i % 3 = 0 THEN '/t.jpg' END FROM n");
  insert_photo(f, {.photo_id = "other", .group_id = "theirs"});
  insert_photo(f, {.photo_id = "dead", .group_id = "g", .deleted_at_sql = "'x'"});
  // More ids than one lookup takes, every second photo, and some that match nothing.
  std::vector<std::string> ids{"other", "dead", "nope"};
  // Adds p0, p2 and so on up to p1198, 600 ids, which makes 603 together with the three that must
  // find nothing.
  for (int i = 0; i < 1200; i += 2) ids.push_back("p" + std::to_string(i));

  auto some = fetch_photo_local_states_of(f.database, f.dirs(), "u", ids);
  ASSERT_TRUE(some) << some.error();
  auto all = fetch_photo_local_states(f.database, f.dirs(), "u");
  ASSERT_TRUE(all) << all.error();
  // Narrowing the full list by hand gives the expected result, so the two fetches are checked
  // against each other and must agree on owner and deletion rules.
  const std::set<std::string> wanted(ids.begin(), ids.end());
  std::vector<PhotoLocalState> narrowed;
  for (const auto& state : *all) {
    if (wanted.contains(state.photo_id)) narrowed.push_back(state);
  }
  const auto by_id = [](const PhotoLocalState& a, const PhotoLocalState& b) {
    return a.photo_id < b.photo_id;
  };
  // The order of the rows is not part of what is tested, so both sides are sorted the same way
  // before they are compared. The ids sort as text, with p10 before p2, which does no harm here.
  std::ranges::sort(*some, by_id);
  std::ranges::sort(narrowed, by_id);
  EXPECT_EQ(*some, narrowed);
  // Guards against both fetches being wrong alike, for instance both empty, which the comparison
  // above would accept.
  EXPECT_EQ(some->size(), 600u);
  // No ids means no rows; an empty list must not be taken as "no filter" and return everything.
  EXPECT_TRUE(fetch_photo_local_states_of(f.database, f.dirs(), "u", {})->empty());
}

TEST(PhotoLocalPaths, AWriterBatchWritesEachRowAsOneUpdateWould) {
  // Each entry holds the id, the thumbnail path, the original path and the download state, in that
  // order.
  const std::vector<PhotoPathUpdate> rows{
      {"p", "/t2.jpg", std::nullopt, "thumbnail"},  // a stored full-size path stays
      {"q", std::nullopt, "/o2.jpg", "original"},
      {"dead", std::nullopt, "/d.jpg", "original"},  // matched by id alone
      {"nope", "/a", "/b", "x"},                     // no row: no error
  };
  // Both databases must start from the same rows, or a difference at the end would say nothing
  // about the writer. "p" and "q" each hold the one path that their update leaves out.
  const auto arrange = [](DbFixture& f) {
    insert_group(f, {.group_id = "g"});
    insert_photo(f, {.photo_id = "p", .group_id = "g", .local_original_sql = "'/o.jpg'"});
    insert_photo(f, {.photo_id = "q", .group_id = "g", .local_thumbnail_sql = "'/t.jpg'"});
    insert_photo(f, {.photo_id = "dead", .group_id = "g", .deleted_at_sql = "'x'"});
  };
  DbFixture one_by_one;
  arrange(one_by_one);
  // The single-row function sets the standard that the batch is measured against.
  for (const auto& row : rows) {
    ASSERT_TRUE(update_photo_local_paths(one_by_one.database, one_by_one.dirs(), row.photo_id,
                                         row.local_thumbnail_path, row.local_original_path,
                                         row.download_state));
  }
  DbFixture batched;
  arrange(batched);
  // The writer is opened once and then takes several batches, unlike the function above, which is
  // given the database on each call.
  auto writer = PhotoPathWriter::open(batched.database, batched.dirs());
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->write({rows[0], rows[1]}));
  ASSERT_TRUE(writer->write({rows[2], rows[3]}));  // the same connection, a second batch
  // An empty batch is a success and changes nothing.
  ASSERT_TRUE(writer->write({}));

  for (const char* id : {"p", "q", "dead"}) {
    for (const char* name : {"local_thumbnail_path", "local_original_path", "download_state"}) {
      EXPECT_EQ(column(batched, id, name), column(one_by_one, id, name)) << id << " " << name;
    }
    // The update time is only checked for having moved. The two databases are written at different
    // moments, so their values need not be equal.
    EXPECT_NE(column(batched, id, "updated_at"), "2020-01-01 00:00:00") << id;
  }
  // Names the kept path outright, since the comparison above would also pass if both ways of
  // writing had cleared it.
  EXPECT_EQ(column(batched, "p", "local_original_path"), "/o.jpg");
}

TEST(PhotoLocalPaths, ABatchThatFailsWritesNoneOfItsRows) {
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  insert_photo(f, {.photo_id = "p", .group_id = "g"});
  insert_photo(f, {.photo_id = "bad", .group_id = "g"});
  // Refuses the update of "bad" only, so that a failure can follow a row that was already written
  // in the same batch.
  f.exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON photos WHEN NEW.photo_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto writer = PhotoPathWriter::open(f.database, f.dirs());
  ASSERT_TRUE(writer) << writer.error();
  // "p" has to come first: its thumbnail is written before the trigger fires, so finding NULL
  // afterwards proves a rollback and not merely an early stop.
  const auto failed = writer->write(
      {{"p", "/t.jpg", std::nullopt, "thumbnail"}, {"bad", "/u.jpg", std::nullopt, "thumbnail"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "refused");
  EXPECT_EQ(column(f, "p", "local_thumbnail_path"), "NULL");
  // The writer is still usable after the rollback.
  ASSERT_TRUE(writer->write({{"p", "/t.jpg", std::nullopt, "thumbnail"}}));
  EXPECT_EQ(column(f, "p", "local_thumbnail_path"), "/t.jpg");
}

TEST(PhotoLocalPaths, PhotosWithoutPathsAreTheUsersLivePhotosMissingOne) {
  DbFixture f;
  insert_group(f, {.group_id = "g"});
  insert_group(f, {.group_id = "b"});
  insert_group(f, {.group_id = "theirs", .user_id = "v"});
  insert_group(f, {.group_id = "gone", .deleted_at_sql = "'x'"});
  // The only live photo of this user with both paths, and so the only one of them that must be
  // left out.
  insert_photo(f, {.photo_id = "both",
                   .group_id = "g",
                   .local_original_sql = "'/o.jpg'",
                   .local_thumbnail_sql = "'/t.jpg'"});
  // Inserted ahead of "a-none" on purpose: rows returned in insertion order would fail the check
  // on sorting.
  insert_photo(f, {.photo_id = "z-thumb-only", .group_id = "g", .local_thumbnail_sql = "'/t.jpg'"});
  insert_photo(f, {.photo_id = "a-none", .group_id = "g"});
  insert_photo(f, {.photo_id = "in-b", .group_id = "b", .local_original_sql = "'/o.jpg'"});
  insert_photo(f, {.photo_id = "deleted", .group_id = "g", .deleted_at_sql = "'x'"});
  insert_photo(f, {.photo_id = "other-user", .group_id = "theirs"});
  insert_photo(f, {.photo_id = "deleted-group", .group_id = "gone"});

  auto found = fetch_photos_without_local_paths(f.database, f.dirs(), "u");
  ASSERT_TRUE(found) << found.error();
  // Sorted by group first and photo id second: "in-b" leads because group "b" comes before "g",
  // although "a-none" is the smaller photo id.
  EXPECT_EQ(*found, (std::vector<PhotoWithoutPath>{
                        {"in-b", "b", std::nullopt, "/o.jpg"},
                        {"a-none", "g", std::nullopt, std::nullopt},
                        {"z-thumb-only", "g", "/t.jpg", std::nullopt},
                    }));
  // Pages of two follow on from where the last one ended, into the next group.
  auto first = fetch_photos_without_local_paths(f.database, f.dirs(), "u", std::nullopt, 2);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, std::vector(found->begin(), found->begin() + 2));
  // The key names the last row already seen and is itself excluded. It is compared as a pair:
  // judged by photo id alone, "in-b" would come after "a-none" and be returned a second time.
  auto rest =
      fetch_photos_without_local_paths(f.database, f.dirs(), "u", PhotoRowKey{"g", "a-none"}, 2);
  ASSERT_TRUE(rest) << rest.error();
  EXPECT_EQ(*rest, std::vector(found->begin() + 2, found->end()));
  // The key need not match a row. ("b", "zz") lies after "in-b" and before all of group "g", so
  // both photos of "g" follow. Comparing photo ids alone would drop them, as both sort before
  // "zz".
  rest = fetch_photos_without_local_paths(f.database, f.dirs(), "u", PhotoRowKey{"b", "zz"}, 2);
  ASSERT_TRUE(rest) << rest.error();
  EXPECT_EQ(*rest, std::vector(found->begin() + 1, found->end()));
}

TEST(ClearPhotoOriginalPath, OnlyPathsInsideTheWallpaperFolder) {
  struct Case {
    std::string path;
    bool cleared;
  };
  // Slash direction and letter case do not matter, and the folder itself counts with or without a
  // trailing separator. W2 begins with the same letters as the folder but is a different one, so a
  // bare prefix comparison would wrongly clear it.
  const std::vector<Case> cases{
      {"c:/data/w/x.jpg", true},        {R"(C:\Data\W\)", true},        {R"(C:\Data\W)", true},
      {R"(C:\DATA\W\sub\y.png)", true}, {R"(C:\Data\W2\x.jpg)", false}, {R"(C:\Data\x.jpg)", false},
  };
  DbFixture f;
  AppDataDirs dirs = f.dirs();
  // Only the wallpaper folder is replaced; the database location stays the one of the fixture.
  dirs.wallpaper = R"(C:\Data\W)";
  std::vector<PhotoItem> photos;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto id = fmt::format("p{}", i);
    // Row and record start with the same path. It is put between quotes unescaped, so a case path
    // must not contain a single quote.
    insert_photo(
        f, {.photo_id = id, .group_id = "g", .local_original_sql = "'" + cases[i].path + "'"});
    photos.push_back(synced_photo(id));
    photos.back().local_original_path = cases[i].path;
  }
  // Has neither a path nor a row in the database, and must not make the call fail.
  photos.push_back(synced_photo("no-path"));
  // Written since the list was read: the row keeps it, the record is still cleared.
  f.exec("UPDATE photos SET local_original_path = '/elsewhere.jpg' WHERE photo_id = 'p0'");

  EXPECT_TRUE(clear_photo_original_path(f.database, dirs, photos));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(photos[i].local_original_path.has_value(), !c.cleared) << c.path;
    // The row of p0 was changed behind the record's back, so it follows neither outcome of its
    // case and is checked after the loop.
    if (i == 0) continue;
    EXPECT_EQ(column(f, photos[i].photo_id, "local_original_path"), c.cleared ? "NULL" : c.path)
        << c.path;
  }
  EXPECT_EQ(column(f, "p0", "local_original_path"), "/elsewhere.jpg");

  // A database that does not open still clears the records.
  std::vector<PhotoItem> again{synced_photo("p9")};
  again[0].local_original_path = R"(C:\Data\W\z.jpg)";
  // Points into a folder that this test never creates, so opening fails.
  dirs.db = f.dirs().root / "missing" / "db";
  // The result reports the database failure, yet the record has lost its path, so a caller cannot
  // read false as "nothing changed".
  EXPECT_FALSE(clear_photo_original_path(f.database, dirs, again));
  EXPECT_FALSE(again[0].local_original_path);
}

TEST(ReplaceGroupSelectedPhotos, ShrinkGuardAndExplicitRemoval) {
  // "previous" is how many photos are selected before the call, and "ids" is the new selection in
  // the order it is to be stored.
  struct Case {
    std::string name;
    int previous;
    std::vector<std::string> ids;
    bool allow_shrink;
    std::optional<std::string> error;  // none: the ids are the new selection
  };
  // Only counts are compared. Going from 5 to 3 or from 2 to 0 is refused unless allow_shrink is
  // set, but 1 to 0 passes. Replacing three photos by three others passes too, though no old one
  // remains. Blank ids are dropped before counting, so "a" and " " make 1.
  const std::vector<Case> cases{
      {"shrink refused",
       5,
       {"a", "b", "c"},
       false,
       "blocked selected photo shrink without explicit removal: previous_count=5 next_count=3"},
      {"explicit removal", 5, {"c", "a", "b"}, true, std::nullopt},
      {"last photo of one may go", 1, {}, false, std::nullopt},
      {"emptying two refused",
       2,
       {},
       false,
       "blocked selected photo shrink without explicit removal: previous_count=2 next_count=0"},
      {"a blank id does not count",
       2,
       {"a", " "},
       false,
       "blocked selected photo shrink without explicit removal: previous_count=2 next_count=1"},
      {"growing", 2, {"x", "y", "z"}, false, std::nullopt},
      {"same size, new photos", 3, {"x", "y", "z"}, false, std::nullopt},
      {"first selection", 0, {"a"}, false, std::nullopt},
      {"a repeated id fails on the key", 1, {"a", "a"}, true, "UNIQUE constraint failed"},
  };
  DbFixture f;
  for (const auto& c : cases) {
    // Clears the "keep" rows as well; otherwise inserting them again for the next case would
    // collide with the ones left from the last.
    f.exec("DELETE FROM group_selected_photos");
    for (int i = 1; i <= c.previous; ++i) {
      // The ids old1, old2 and so on appear in no new selection, which lets the check after a
      // failure recognise the earlier rows.
      f.exec(fmt::format(
          "INSERT INTO group_selected_photos VALUES ('u', 'g', 'old{}', {}, 'then', 'then')", i,
          i));
    }
    // Another group's and another user's selections are never touched.
    f.exec(
        "INSERT INTO group_selected_photos VALUES ('u', 'h', 'keep', 1, 't', 't'), "
        "('v', 'g', 'keep', 1, 't', 't')");
    auto replaced =
        replace_group_selected_photos(f.database, f.dirs(), "u", "g", c.ids, c.allow_shrink);
    EXPECT_EQ(f.query_int("SELECT count(*) FROM group_selected_photos WHERE photo_id = 'keep'"), 2);
    if (c.error) {
      ASSERT_FALSE(replaced) << c.name;
      // Searches for the text instead of comparing it whole, because SQLite adds the table and
      // columns after "UNIQUE constraint failed".
      EXPECT_NE(replaced.error().find(*c.error), std::string::npos)
          << c.name << ": " << replaced.error();
      // The old rows must all be back. This matters most for the repeated id, which passes the
      // guard and fails only while the new rows are being inserted.
      EXPECT_EQ(f.query_int("SELECT count(*) FROM group_selected_photos WHERE group_id = 'g' "
                            "AND user_id = 'u' AND photo_id LIKE 'old%'"),
                c.previous)
          << c.name;
      continue;
    }
    ASSERT_TRUE(replaced) << c.name << ": " << replaced.error();
    std::string stored;
    auto connection = f.connect();
    // The third column is 1 when both timestamps are equal, so it checks that they were set
    // together without knowing the time.
    auto rows = connection.prepare(
        "SELECT photo_id, sort_order, created_at = updated_at FROM group_selected_photos "
        "WHERE user_id = 'u' AND group_id = 'g' ORDER BY sort_order");
    while (rows->step().value()) {
      stored += fmt::format("{}:{}:{} ", *rows->column_text(0), rows->column_int64(1),
                            rows->column_int64(2));
    }
    // Positions count from 1 in the order given: "c", "a", "b" must be stored as "c:1:1 a:2:1
    // b:3:1 ". An emptied selection gives an empty string on both sides.
    std::string wanted;
    for (std::size_t i = 0; i < c.ids.size(); ++i)
      wanted += fmt::format("{}:{}:1 ", c.ids[i], i + 1);
    EXPECT_EQ(stored, wanted) << c.name;
  }
}

TEST(LocalPhotoFileRow, ReadsTheFirstThreeColumns) {
  DbFixture f;
  auto connection = f.connect();
  struct Case {
    std::string select;
    std::optional<LocalPhotoFileRow> row;
  };
  // The columns are id, original path and thumbnail path, so the paths stand the other way round
  // than in PhotoLocalState. A fourth column is ignored, a NULL path is allowed, but a NULL id or
  // a number in place of a path fails the read.
  for (const Case& c : std::vector<Case>{
           {"'p', '/o.jpg', NULL, 'more'", LocalPhotoFileRow{"p", "/o.jpg", std::nullopt}},
           {"'p', NULL, '/t.jpg'", LocalPhotoFileRow{"p", std::nullopt, "/t.jpg"}},
           {"NULL, '/o', '/t'", std::nullopt},
           {"'p', 5, NULL", std::nullopt},
       }) {
    auto statement = connection.prepare("SELECT " + c.select);
    ASSERT_TRUE(statement && statement->step().value_or(false)) << c.select;
    auto row = read_local_photo_file_row(*statement);
    // Turns a failed read into an empty optional so that one comparison serves both outcomes; the
    // error text is not checked.
    EXPECT_EQ(row ? std::optional(*row) : std::nullopt, c.row) << c.select;
  }
}

}  // namespace
}  // namespace tovanel
