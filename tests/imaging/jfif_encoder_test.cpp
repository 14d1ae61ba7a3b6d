// The JFIF writer: rows a strip at a time, alpha ignored, the size budget and
// the row source's failures.
#include "imaging/jfif_encoder.hpp"
#include "common/result.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/unique_fd.hpp"
#include "imaging/pixel_conversion.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace tovanel {
namespace {

// Holds what the writer reported beside what reached the disk, so a test can check one against the
// other. The file is filled in on failure too.
struct Written {
  Result<JfifWritten, std::string> result;
  std::string file;
};

Written encode(RowSource& rows, const JfifSettings& settings) {
  testing::TempDir dir;
  const auto path = dir.path() / "out.jpg";
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  EXPECT_TRUE(fd);
  // The writer only borrows the descriptor, which stays open until this function returns. The file
  // has to be read back before then as well, since the temporary directory belongs to this scope.
  Written written{write_jfif_jpeg(rows, settings, fd.get()), {}};
  written.file = testing::read_file(path);
  return written;
}

// Noise from a linear congruential generator, the same on each call because the seed is fixed. The
// state wraps at 32 bits and bits 23 to 30 become the sample: 7 steps to 3429651764, which gives
// 152. The lambda captures the state by reference, so it carries on from one sample to the next.
DecodedImage busy_rgba(std::uint32_t width, std::uint32_t height) {
  std::uint32_t state = 7;
  return testing::image_of(PixelLayout::Rgba8, width, height, [&](const testing::SamplePlace&) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 23);
  });
}

// Rows that fail once `failing_from` is reached.
class BrokenRows final : public RowSource {
 public:
  explicit BrokenRows(const DecodedImage& image, std::uint32_t failing_from)
      : rows_(image), failing_from_(failing_from) {}
  std::uint32_t width() const override { return rows_.width(); }
  std::uint32_t height() const override { return rows_.height(); }
  PixelLayout layout() const override { return rows_.layout(); }
  Strip rows(std::uint32_t first, std::uint32_t count) override {
    // A request fails as a whole if its end lies past the limit, while one that ends exactly on it
    // is still served: with 33, rows 0 to 32 pass and any strip holding row 33 fails.
    if (first + count > failing_from_) return std::unexpected(std::string("the photo broke off"));
    return rows_.rows(first, count);
  }

 private:
  ImageRows rows_;
  std::uint32_t failing_from_;
};

TEST(JfifEncoder, RgbaRowsGiveTheFileOfTheirRgb) {
  const DecodedImage rgba = busy_rgba(53, 41);
  const DecodedImage rgb = to_rgb8(rgba);
  for (const JpegChroma chroma : {JpegChroma::Full, JpegChroma::Half420}) {
    ImageRows from_rgba(rgba);
    ImageRows from_rgb(rgb);
    const Written a = encode(from_rgba, {100, chroma});
    const Written b = encode(from_rgb, {100, chroma});
    ASSERT_TRUE(a.result) << a.result.error();
    ASSERT_TRUE(b.result) << b.result.error();
    EXPECT_EQ(a.file, b.file);
    EXPECT_EQ(a.result->bytes, a.file.size());
    EXPECT_FALSE(a.result->over_budget);
    // These two bytes are the JPEG start-of-image marker.
    EXPECT_EQ(a.file.substr(0, 2), "\xff\xd8");
  }
}

TEST(JfifEncoder, StopsOncePastTheBudgetAndNeverWritesPastIt) {
  const DecodedImage rgba = busy_rgba(160, 120);
  ImageRows rows(rgba);
  // An unlimited budget gives the complete file, whose length sets the limits below. The other
  // settings must match those of the cut runs, or the prefix comparison would mean nothing.
  const Written whole = encode(rows, {100, JpegChroma::Full, SIZE_MAX, 1024});
  ASSERT_TRUE(whole.result);
  const std::size_t size = whole.file.size();
  const struct {
    std::size_t budget;
    // The budget is inclusive: a file of exactly that size fits, and one byte less is over.
    bool over;
  } cases[] = {{size, false}, {size - 1, true}, {size / 2, true}, {100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    // The same row source serves each run, which works because rows are asked for by index and not
    // consumed.
    const Written cut = encode(rows, {100, JpegChroma::Full, c.budget, 1024});
    // Running over the budget is a successful result with a flag set, not an error.
    ASSERT_TRUE(cut.result) << cut.result.error();
    EXPECT_EQ(cut.result->over_budget, c.over);
    EXPECT_LE(cut.file.size(), c.budget);
    EXPECT_EQ(cut.result->bytes, cut.file.size());
    if (c.over) {
      // What was written before stopping must be an unaltered beginning of the full file.
      EXPECT_EQ(whole.file.substr(0, cut.file.size()), cut.file);
    } else {
      EXPECT_EQ(cut.file, whole.file);
    }
  }
}

TEST(JfifEncoder, TheRowSourcesFailureIsTheEncodersAndOtherLayoutsAreRefused) {
  const DecodedImage rgba = busy_rgba(20, 40);
  // All 40 rows are needed, so some strip must include row 33 whatever the strip height, and the
  // failure is certain to be met.
  BrokenRows broken(rgba, 33);
  const Written failed = encode(broken, {90});
  ASSERT_FALSE(failed.result);
  EXPECT_EQ(failed.result.error(), "the photo broke off");

  const DecodedImage grey = testing::filled_image(PixelLayout::Gray8, 4, 4, 9);
  ImageRows grey_rows(grey);
  const Written refused = encode(grey_rows, {90});
  ASSERT_FALSE(refused.result);
  EXPECT_EQ(refused.result.error(), "JPEG is written from 8-bit RGB pixels only");
}

}  // namespace
}  // namespace tovanel
