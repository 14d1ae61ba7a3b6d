// Render keys, rendered file names, the reuse test and the JPEG size ladder.
#include "wallpaper/render_cache.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/write_all.hpp"
#include "support/data_dirs_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// The monitor behind the expected file names below; its device path, index and size must stay as
// they are or those names change.
MonitorSummary left_monitor() {
  MonitorSummary m;
  m.device_path = "xrandr:LEFT";
  m.display_name = "Left";
  m.logical_index = 1;
  m.width = 2560;
  m.height = 1440;
  return m;
}

using testing::data_dirs_under;

// The pixel values do not matter to the fake encoders; the layout does, since sized_encoder checks
// for Rgba8.
DecodedImage small_rgba() {
  return testing::filled_image(PixelLayout::Rgba8, 4, 2, 0x80);
}

// Sets the time explicitly, so the comparisons do not hang on how quickly two files are written
// one after the other.
void set_age(const fs::path& path, int seconds_ago) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

// The key joins a fixed prefix, the source's size and time, the monitor's size and the mode's
// name, so a change in any of these leads to another file.
TEST(RenderCache, KeyAndFileName) {
  MonitorSummary monitor = left_monitor();
  monitor.width = 1920;
  monitor.height = 1080;
  const SourceFileFacts source{3145728, 1700000000};
  EXPECT_EQ(render_cache_key(source, monitor, FitMode::PreserveContainBlur),
            "preserve-blur-v4-3145728-1700000000-1920-1080-preserve_contain_blur");
  EXPECT_EQ(render_cache_key(source, monitor, FitMode::SafeCover),
            "preserve-blur-v4-3145728-1700000000-1920-1080-safe_cover");

  const AppDataDirs dirs = data_dirs_under("/data");
  const std::string key = render_cache_key(source, left_monitor(), FitMode::PreserveContainBlur);
  // The last part of the name is a hash. "abcde" and "/../../x" have at most eight characters, so
  // they stay out of it and share a0e6b79aa66c; the visible id tells their files apart. The two
  // local- ids are both cut to "local-12", and there the hash has to differ.
  const struct {
    const char* device;
    const char* photo_id;
    const char* expected;
  } cases[] = {
      // An id longer than the name's eight characters joins the key's hash.
      {"dev-1", "abcdef1234567890",
       "/data/wallpaper/dev-1/m1-5fcb9baa5050-2560x1440-pabcdef12-5a62183f85a8.jpg"},
      // Two photos of one local folder, alike in size and time, keep files of their own.
      {"dev-1", "local-1234abcd-a",
       "/data/wallpaper/dev-1/m1-5fcb9baa5050-2560x1440-plocal-12-82b44923adc6.jpg"},
      {"dev-1", "local-1234abcd-b",
       "/data/wallpaper/dev-1/m1-5fcb9baa5050-2560x1440-plocal-12-3c77c5bb6dae.jpg"},
      {"dev-1", "abcde", "/data/wallpaper/dev-1/m1-5fcb9baa5050-2560x1440-pabcde-a0e6b79aa66c.jpg"},
      // Cut by characters, not bytes, and made one plain name.
      {"dev-1", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       "/data/wallpaper/dev-1/m1-5fcb9baa5050-2560x1440-p\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9-15cd3c1df4c9.jpg"},
      {"dev-1", "/../../x",
       "/data/wallpaper/dev-1/m1-5fcb9baa5050-2560x1440-p_.._.._x-a0e6b79aa66c.jpg"},
  };
  for (const auto& c : cases) {
    auto path = rendered_wallpaper_path(dirs, c.device, left_monitor(), c.photo_id, key);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path->native(), c.expected);
    // An id with slashes and dots must not move the file out of its device's folder.
    EXPECT_EQ(path->parent_path(), dirs.wallpaper / c.device);
  }
  // A device name that is not one plain folder name is refused, whereas a photo id is rewritten to
  // fit.
  for (const char* device : {"..", "a/b", ""}) {
    EXPECT_FALSE(rendered_wallpaper_path(dirs, device, left_monitor(), "abc", key)) << device;
  }
}

// One condition changes at a time, from a missing file to a hit and on to the misses, so the order
// of the steps matters.
TEST(RenderCache, HitOnlyForANonEmptyFileNotOlderThanItsSource) {
  TempDir dir;
  const fs::path source = dir.path() / "source.jpg";
  const fs::path rendered = dir.path() / "rendered.jpg";
  write_file(source, "source");
  // Puts the source between the two ages that the rendered file takes later, 0 and 200 seconds.
  set_age(source, 100);
  EXPECT_FALSE(rendered_cache_hit(rendered, source));  // missing

  write_file(rendered, "");
  EXPECT_FALSE(rendered_cache_hit(rendered, source));  // zero bytes

  write_file(rendered, "jpeg");
  EXPECT_TRUE(rendered_cache_hit(rendered, source));

  set_age(rendered, 200);
  EXPECT_FALSE(rendered_cache_hit(rendered, source));  // older than the source

  // Makes the rendered file fresh again, so the miss below can come from nothing but the missing
  // source.
  set_age(rendered, 0);
  fs::remove(source);
  EXPECT_FALSE(rendered_cache_hit(rendered, source));  // no source

  // Reads the four bytes of "jpeg"; for the removed source there are no facts to return.
  const auto facts = read_source_facts(rendered);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->size, 4u);
  EXPECT_FALSE(read_source_facts(source));
}

// An encoder whose file at each quality has a given size: it writes that
// many bytes of the quality's value, or, past the budget, a part of them and
// reports the stop.
JpegEncoder sized_encoder(std::function<std::size_t(int)> size_at, std::vector<int>& tried) {
  // size_at is copied into the encoder, but tried is held by reference, so the caller's vector
  // must outlive it.
  return [size_at, &tried](RowSource& rows, int quality, int fd,
                           std::size_t budget) -> Result<JfifWritten, std::string> {
    // The rendered pixels themselves, not a copy without their alpha.
    EXPECT_EQ(rows.layout(), PixelLayout::Rgba8);
    tried.push_back(quality);
    const std::size_t size = size_at(quality);
    // A file of exactly the budget still fits.
    const bool over = size > budget;
    // Filling the file with the quality's value lets the test tell afterwards which attempt each
    // byte came from.
    const std::string bytes(over ? budget / 2 : size, static_cast<char>(quality));
    EXPECT_TRUE(write_all(fd, std::span<const char>(bytes.data(), bytes.size())));
    return JfifWritten{bytes.size(), over};
  };
}

// The writer steps down from 100 by fives to 80 and keeps the first file that fits. In the last
// case none does, yet the whole file of budget + 1 bytes is expected at 80. The fake writes half
// when over its limit, so that final attempt must be given a larger limit.
TEST(RenderCache, QualityLadderWithinTheBudget) {
  const std::size_t mib6 = kRenderedWallpaperBudget;
  ASSERT_EQ(mib6, 6291456u);
  const struct {
    const char* label;
    std::function<std::size_t(int)> size_at;
    int quality;
    std::vector<int> tried;
    std::size_t size;
  } cases[] = {
      {"exactly the budget at 100", [&](int) { return mib6; }, 100, {100}, mib6},
      {"7 MB at 100, 5.9 MB at 95",
       [](int q) { return std::size_t(q == 100 ? 7'000'000 : 5'900'000); },
       95,
       {100, 95},
       5'900'000},
      {"too big everywhere", [&](int) { return mib6 + 1; }, 80, {100, 95, 90, 85, 80}, mib6 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const fs::path path = dir.path() / "dev" / "m1.jpg";
    std::vector<int> tried;
    DecodedImage image = small_rgba();
    // The rows read from the image above, which has to live as long as they do, and they are read
    // afresh for each quality.
    ImageRows rows(image);
    auto used = write_rendered_wallpaper(rows, path, sized_encoder(c.size_at, tried));
    ASSERT_TRUE(used) << used.error();
    EXPECT_EQ(*used, c.quality);
    EXPECT_EQ(tried, c.tried);
    ASSERT_TRUE(fs::exists(path));
    // Just the owner may read and write the finished file.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Only what the last encode wrote: the stopped ones are gone from the file.
    const std::string bytes = testing::read_file(path);
    // In the second case the stopped attempt leaves 3145728 bytes of value 100. The size and the
    // search for any other value show that 95 replaced them and did not follow them.
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes.find_first_not_of(static_cast<char>(c.quality)), std::string::npos);
    // Only the final file remains in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1);
  }
}

TEST(RenderCache, FailuresLeaveNothingUnderTheFinalName) {
  TempDir dir;
  const fs::path path = dir.path() / "dev" / "m1.jpg";
  std::vector<int> tried;
  // Reports going over the budget at 100, which moves the writer on, and then a real error at 95.
  // That error has to end the ladder: tried shows no attempt at 90.
  const JpegEncoder failing_at_95 = [&](RowSource&, int quality, int fd,
                                        std::size_t) -> Result<JfifWritten, std::string> {
    tried.push_back(quality);
    if (quality == 95) return std::unexpected(std::string("encoder broke"));
    EXPECT_TRUE(write_all(fd, std::span<const char>("xx", 2)));
    return JfifWritten{2, true};
  };
  DecodedImage image = small_rgba();
  ImageRows rows(image);
  auto failed = write_rendered_wallpaper(rows, path, failing_at_95);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "encoder broke");
  EXPECT_EQ(tried, (std::vector<int>{100, 95}));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(path.parent_path()));

  // A folder where the file should be: the rename fails, the temporary goes.
  fs::create_directories(path / "occupied");
  // A file cannot be renamed over a folder, so the encode succeeds and the last step fails. The
  // folder must survive and stay the single entry beside which no temporary is left.
  auto blocked = write_rendered_wallpaper(rows, path, default_jpeg_encoder());
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

  // The parent cannot be made.
  write_file(dir.path() / "file", "x");
  // The parent path is an ordinary file, so no folder can be created there.
  EXPECT_FALSE(
      write_rendered_wallpaper(rows, dir.path() / "file" / "m1.jpg", default_jpeg_encoder()));
}

// H << 4 | V of each component in the file's start-of-frame segment.
std::vector<int> frame_sampling(const std::string& jpeg) {
  // char may be signed, and then 0xFF would read as -1 and match no marker.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(jpeg[at]); };
  std::vector<int> sampling;
  // Skips the two-byte start marker, which has no length field.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
    const int marker = byte(at + 1);
    // The length is big-endian and counts its own two bytes but not the marker's, which is why the
    // step to the next segment adds 2 more.
    const std::size_t length = (std::size_t{byte(at + 2)} << 8) | byte(at + 3);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      // The component count is at offset 9 from the marker. Three bytes follow for each component,
      // the sampling byte second, so the first is at 11 and the next at 14.
      for (int i = 0; i < byte(at + 9); ++i) sampling.push_back(byte(at + 11 + 3 * i));
      break;
    }
    at += 2 + length;
  }
  // Empty when no frame header was met, which fails the caller's comparison.
  return sampling;
}

TEST(RenderCache, TheProjectEncoderWritesAJpegWithHalvedChroma) {
  TempDir dir;
  const fs::path path = dir.path() / "m1.jpg";
  DecodedImage image = small_rgba();
  ImageRows rows(image);
  auto used = write_rendered_wallpaper(rows, path, default_jpeg_encoder());
  ASSERT_TRUE(used) << used.error();
  // A 4 by 2 image fits the budget at once, so the first quality is kept.
  EXPECT_EQ(*used, 100);
  const std::string bytes = testing::read_file(path);
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xff\xd8\xff");
  // Luma 2 x 2, both chroma components 1 x 1: 4:2:0, even at quality 100.
  EXPECT_EQ(frame_sampling(bytes), (std::vector<int>{0x22, 0x11, 0x11}));
}

}  // namespace
}  // namespace tovanel
