// Candidates resolved against local files, a fake object store and the database.
#include "wallpaper/wallpaper_originals.hpp"

#include <gtest/gtest.h>

#include <map>

#include "common/local_path_text.hpp"
#include "storage/object_store/object_store.hpp"
#include "wallpaper/wallpaper_job_fixture.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::SeededPhoto;
using testing::WallpaperJobFixture;

// Where a candidate's file is expected to come from; None means that it yields no asset and is
// listed as skipped.
enum class Source { Original, Thumbnail, Downloaded, None };

// One photo, p1, is resolved per case. The cases fix the order of preference: an existing
// original, then a thumbnail, then a download by object key.
TEST(WallpaperOriginals, EachCandidateResolvesFromTheBestFileItHas) {
  struct Case {
    std::string name;
    // False builds the app without store settings, so a photo with a key still fails, and before
    // any request is sent.
    bool with_store;
    bool local_original;  // the file exists; otherwise a stale path when `stale`
    // Stores the path of a file that is never created. No case sets this together with
    // `local_original`, since both fill the same column.
    bool stale;
    bool thumbnail;
    std::optional<std::string> key;
    Source source;
    // Requests the fake store should have seen: 0 when a local file serves or when the download
    // cannot start.
    std::size_t requests;
    std::string error_line;  // empty: nothing on standard error
    // The value expected in the photo's row afterwards; it becomes "original" just in the two
    // cases that download.
    std::string download_state;
  };
  // The two cases without a key differ in their error line: a stale path still leads to a download
  // attempt that fails, while a photo with no path at all is reported as having no source.
  const std::vector<Case> cases = {
      {"a local original", true, true, false, false, "p.png", Source::Original, 0, "", "none"},
      {"a thumbnail only", true, false, false, true, "p.png", Source::Thumbnail, 0, "", "none"},
      {"an object key", true, false, false, false, "p.png", Source::Downloaded, 1, "", "original"},
      {"a stale path with a key", true, false, true, false, "p.png", Source::Downloaded, 1, "",
       "original"},
      {"a stale path without key or address", true, false, true, false, std::nullopt, Source::None,
       0,
       "[wallpaper] resolve(download) failed: p1 "
       "({\"code\":\"WALLPAPER_ORIGINAL_DOWNLOAD_FAILED\",\"params\":{\"error\":\"" +
           std::string(kObjectNoSource) + "\"}})\n",
       "none"},
      {"nothing to download from", true, false, false, false, std::nullopt, Source::None, 0,
       "[wallpaper] resolve(no source): p1\n", "none"},
      {"no store configured", false, false, false, false, "p.png", Source::None, 0,
       "[wallpaper] resolve(download) failed: p1 "
       "({\"code\":\"WALLPAPER_WASABI_CONFIG_MISSING\"})\n",
       "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WallpaperJobFixture f(c.with_store);
    testing::TempDir made;
    const fs::path png = made.path() / "made.png";
    testing::write_solid_png(png, 40, 30, {10, 20, 30});
    // The object is there in all cases, so a case without a request shows that the resolver did
    // not ask, not that the object was missing.
    f.store.put("p.png", {.body = testing::read_file(png), .content_type = "image/png"});
    SeededPhoto seeded{.id = "p1", .object_key = c.key};
    // Both pictures are drawn in every case, but the resolver can learn of them only through the
    // paths stored in the row below.
    const fs::path original = f.picture("p1.png", {1, 2, 3});
    if (c.local_original) seeded.original = original.string();
    if (c.stale) seeded.original = (f.home.path() / "gone.png").string();
    const fs::path thumbnail = f.picture("p1-thumb.png", {4, 5, 6});
    if (c.thumbnail) seeded.thumbnail = thumbnail.string();
    f.seed({seeded});

    ::testing::internal::CaptureStderr();
    // Seeding is done before the capture starts, so the captured text comes from fetching the
    // candidates and resolving them.
    const auto assets = resolve_wallpaper_assets(f.context(), f.dirs(), WallpaperJobFixture::kUser,
                                                 f.client(), f.candidates(), f.skipped);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error_line);

    // The download is filed under the user and the group and named after the photo id: p1.png,
    // although the key is p.png.
    const fs::path downloaded =
        f.dirs().users / WallpaperJobFixture::kUser / "groups" / "g1" / "originals" / "p1.png";
    switch (c.source) {
      case Source::Original:
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].local_path, original);
        break;
      case Source::Thumbnail:
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].local_path, thumbnail);
        break;
      case Source::Downloaded:
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].local_path, downloaded);
        // The stored object is 40 wide while picture() draws 64, so this width proves that the
        // downloaded file was the one analysed.
        EXPECT_EQ(assets[0].analysis.width, 40u);
        // The new path is written back to the row, in place of a null or a stale path.
        EXPECT_EQ(f.texts("SELECT local_original_path FROM photos"),
                  std::vector<std::string>{downloaded.string()});
        break;
      case Source::None:
        EXPECT_TRUE(assets.empty());
        // The skipped name is the file name of the stored path, or the photo id when there is no
        // path.
        EXPECT_EQ(f.skipped, std::vector<std::string>{c.stale ? "gone.png" : "p1"});
        break;
    }
    if (c.source != Source::None) {
      EXPECT_TRUE(f.skipped.empty());
      // The record is the one selected, not the one the download updated.
      EXPECT_EQ(assets[0].photo.local_original_path, seeded.original);
    }
    // A single request is enough for a download.
    EXPECT_EQ(f.store.requests().size(), c.requests);
    EXPECT_EQ(f.texts("SELECT download_state FROM photos"),
              std::vector<std::string>{c.download_state});
  }
}

TEST(WallpaperOriginals, LocalFilesGoFirstAndEachPhotoIdIsKeptOnce) {
  WallpaperJobFixture f;
  testing::TempDir made;
  const fs::path png = made.path() / "made.png";
  testing::write_solid_png(png, 40, 30, {10, 20, 30});
  // "far" can be had from the store alone and "near" from the disk alone, so the run mixes both
  // ways.
  f.store.put("far.png", {.body = testing::read_file(png), .content_type = "image/png"});
  f.seed({{.id = "far", .object_key = "far.png"},
          {.id = "near", .original = f.picture("near.png", {1, 1, 1}).string()}});
  auto candidates = f.candidates();
  // Now three candidates carry two ids; the repeat must neither add an asset nor count as skipped.
  candidates.push_back(candidates[1]);  // the same photo once more
  const auto assets = resolve_wallpaper_assets(f.context(), f.dirs(), WallpaperJobFixture::kUser,
                                               f.client(), candidates, f.skipped);
  ASSERT_EQ(assets.size(), 2u);
  // The downloaded photo stands ahead of the local one in the result.
  EXPECT_EQ(assets[0].photo.photo_id, "far");
  EXPECT_EQ(assets[1].photo.photo_id, "near");
  EXPECT_TRUE(f.skipped.empty());
}

// Stored paths are path texts: a name that is not UTF-8 still names its file.
TEST(WallpaperOriginals, OriginalsAndThumbnailsNamedByTheirPathTextsResolve) {
  WallpaperJobFixture f;
  // The byte E9 would open a three-byte UTF-8 sequence, but a dot follows; FC in the next name
  // never occurs in UTF-8.
  const fs::path original = f.picture("caf\xe9.png", {1, 1, 1});
  const fs::path thumbnail = f.picture("th\xfc mb.png", {2, 2, 2});
  // The paths are stored in the text form of local_path_text(), not as raw bytes, so the resolver
  // has to turn them back to find the files.
  f.seed({{.id = "original", .original = local_path_text(original.native())},
          {.id = "thumbnail", .thumbnail = local_path_text(thumbnail.native())}});
  const auto assets = resolve_wallpaper_assets(f.context(), f.dirs(), WallpaperJobFixture::kUser,
                                               f.client(), f.candidates(), f.skipped);
  // Keyed by photo id, so the check does not depend on the order of the assets.
  std::map<std::string, fs::path> resolved;
  for (const auto& asset : assets) {
    resolved[asset.photo.photo_id] = asset.local_path;
    // 64 is the default width of picture(), so both files were opened and measured, not just
    // found.
    EXPECT_EQ(asset.analysis.width, 64u);
  }
  EXPECT_EQ(resolved,
            (std::map<std::string, fs::path>{{"original", original}, {"thumbnail", thumbnail}}));
  EXPECT_TRUE(f.skipped.empty());
  // A name that failed to resolve could have led to a download attempt; none reached the store.
  EXPECT_TRUE(f.store.requests().empty());
}

TEST(WallpaperOriginals, ADownloadWhoseRowCannotBeWrittenIsAPersistFailure) {
  WallpaperJobFixture f;
  testing::TempDir made;
  const fs::path png = made.path() / "made.png";
  testing::write_solid_png(png, 40, 30, {10, 20, 30});
  f.store.put("p.png", {.body = testing::read_file(png), .content_type = "image/png"});
  f.seed({{.id = "p1", .object_key = "p.png"}});
  // Fetched before the trigger exists, and handed to the download as a plain record.
  const PhotoItem photo = f.candidates().at(0);
  // Refuses updates of photo rows from here on. Seeding is an insert and already done, so the
  // write after the download is what fails.
  f.exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON photos BEGIN SELECT RAISE(ABORT, 'read only'); END");
  // Called directly, since resolve_wallpaper_assets() prints a download error and skips the photo
  // instead of returning the error.
  const auto original = download_wallpaper_original(f.context(), f.client(), f.dirs(),
                                                    WallpaperJobFixture::kUser, photo);
  ASSERT_FALSE(original);
  // The prefix ends at the opening quote of the error text, which leaves the database's own
  // wording out of the check.
  EXPECT_TRUE(
      text(original.error())
          .starts_with(R"({"code":"WALLPAPER_ORIGINAL_PERSIST_FAILED","params":{"error":")"))
      << original.error();
  // The downloaded file stays on disk although its row could not be updated.
  EXPECT_TRUE(fs::exists(f.dirs().users / WallpaperJobFixture::kUser / "groups" / "g1" /
                         "originals" / "p1.png"));
}

}  // namespace
}  // namespace tovanel
