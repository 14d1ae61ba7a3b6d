/*
 * Draws print pages from small generated photos and checks chosen pixels, page sizes and error
 * texts. The fixture signs a user in with a group before each test. A test then writes a picture,
 * records it as a photo of that group, builds a print request and passes it to the renderer with
 * the application context that holds the records. Solid or banded colours let the expected pixels
 * be worked out by hand, while the JPEG test compares with a page composed from a full decode.
 */
#include "print/print_render.hpp"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "common/local_path_text.hpp"
#include "fakes/app_with_data.hpp"
#include "imaging/image_decoding.hpp"
#include "print/print_frames.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/db/user_records.hpp"
#include "support/db_fixture.hpp"
#include "support/image_fixtures.hpp"

namespace tovanel {
namespace {

constexpr const char* kUser = "user@example.com";

// Copies the four channel bytes out, so that EXPECT_EQ compares colours and not addresses. The
// caller keeps x and y inside the page.
Rgba pixel(const PrintPage& page, std::uint32_t x, std::uint32_t y) {
  Rgba out;
  std::memcpy(out.data(), page.at(x, y), 4);
  return out;
}

// Columns of RGBA colours, `widths[i]` pixels of `colours[i]`, `height` rows.
std::string banded_png(const std::vector<int>& widths, const std::vector<Rgba>& colours,
                       int height) {
  // Samples go in row by row, four to a pixel, so widths {40, 20, 80, 20, 40} make a row of 200
  // pixels or 800 samples. Each width needs a colour at the same index.
  testing::FixturePixels pixels;
  pixels.bands = 4;
  pixels.width = 0;
  for (int w : widths) pixels.width += w;
  pixels.height = height;
  for (int y = 0; y < height; ++y) {
    for (std::size_t band = 0; band < widths.size(); ++band) {
      for (int x = 0; x < widths[band]; ++x) {
        for (auto c : colours[band]) pixels.samples.push_back(c);
      }
    }
  }
  return testing::encode_image(pixels, testing::FixtureFormat::Png);
}

struct PrintRender : ::testing::Test {
  testing::AppWithData data;

  // A fatal failure inside the helper only leaves the helper. The macro passes it on, and the test
  // body then does not run without its signed-in user.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(data.sign_in_with_trip_group(kUser)); }

  void add_photo(const std::string& id, std::optional<std::string> original,
                 std::optional<std::string> thumbnail = std::nullopt) {
    data.add_trip_photo(kUser, id, std::move(original), std::move(thumbnail));
  }

  std::string write_file(const std::string& name, const std::string& bytes) {
    const auto path = data.home.path() / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps the image bytes unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  static PrintConfig config(std::string photo, std::string frame, std::string paper) {
    PrintConfig c;
    c.photo_id = std::move(photo);
    c.frame_id = std::move(frame);
    c.filter_id = "none";
    c.paper_size_id = std::move(paper);
    // Thickness, colour, inner margin and corner radius: with all sizes 0 and no filter, a test
    // changes just what it is about.
    c.border = {0, "#ffffff", 0, 0};
    return c;
  }
};

TEST_F(PrintRender, CoverFitCutsEvenlyFromTheLongerSide) {
  const Rgba red = {255, 0, 0, 255}, white = {255, 255, 255, 255}, green = {0, 255, 0, 255},
             blue = {0, 0, 255, 255};
  add_photo("p", write_file("bands.png", banded_png({40, 20, 80, 20, 40},
                                                    {red, white, green, white, blue}, 100)));
  // The page is 1500 pixels square, so the 100 rows scale by 15 and 100 of the 200 columns fit.
  // The 10 white columns on each side cover page columns 0 to 149 and 1350 to 1499. The samples
  // keep away from the edges, where resampling may mix colours.
  auto page = render_print_page(data.context(), config("p", "minimal", "square"));
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->width, 1500u);
  ASSERT_EQ(page->height, 1500u);
  // Source columns 50..150 show: 10 white ones on each side, then green.
  for (std::uint32_t x : {30u, 75u, 1425u, 1470u}) {
    EXPECT_EQ(pixel(*page, x, 700), white) << x;
  }
  for (std::uint32_t x : {200u, 750u, 1300u}) EXPECT_EQ(pixel(*page, x, 700), green) << x;
}

TEST_F(PrintRender, ExtremeBannersRenderWithinTheWindowsMemory) {
  // Enlarged whole to the 3508 rows of A4, the one-row picture would be over 350 million pixels
  // wide, so the part that shows has to be picked before scaling. One colour throughout makes the
  // centre pixel the same whichever part is picked.
  testing::write_solid_png(data.home.path() / "banner.png", 30000, 100, {10, 20, 30});
  testing::write_solid_png(data.home.path() / "line.png", 100000, 1, {10, 20, 30});
  add_photo("banner", (data.home.path() / "banner.png").string());
  add_photo("line", (data.home.path() / "line.png").string());
  for (const char* id : {"banner", "line"}) {
    auto page = render_print_page(data.context(), config(id, "classic", "a4"));
    ASSERT_TRUE(page) << id << ": " << page.error();
    EXPECT_EQ(page->width, 2480u);
    EXPECT_EQ(pixel(*page, 1240, 1754), (Rgba{10, 20, 30, 255})) << id;
  }
}

TEST_F(PrintRender, TransparentPhotoShowsTheFrame) {
  // Alpha is 0, so the 90s must not reach the page: its centre shows the frame's own 17s.
  add_photo("p", write_file("clear.png", banded_png({10}, {{90, 90, 90, 0}}, 10)));
  auto page = render_print_page(data.context(), config("p", "modern", "kg"));
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(pixel(*page, 600, 900), (Rgba{17, 17, 17, 255}));
}

TEST_F(PrintRender, FramesFiltersAndCornersCompose) {
  testing::write_solid_png(data.home.path() / "grey.png", 40, 60, {128, 128, 128});
  add_photo("p", (data.home.path() / "grey.png").string());
  auto request = config("p", "film_strip", "kg");
  request.filter_id = "bw";
  // With a radius of 3 the corner's circle is centred on (3, 3). The middle of pixel (0, 0) lies
  // about 3.5 from it and is cut to transparent; that of (1, 1) lies about 2.1 away and stays
  // opaque.
  request.border.corner_radius_px = 3;
  auto page = render_print_page(data.context(), request);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(pixel(*page, 600, 900), (Rgba{134, 134, 134, 255}));
  EXPECT_EQ(pixel(*page, 21, 119), (Rgba{220, 220, 220, 255}));
  EXPECT_EQ(pixel(*page, 70, 5), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(*page, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixel(*page, 1, 1)[3], 255);

  request.border.corner_radius_px = 100000;  // beyond the page: clamped to it
  EXPECT_TRUE(render_print_page(data.context(), request));
}

TEST_F(PrintRender, Failures) {
  testing::write_solid_png(data.home.path() / "thumb.png", 8, 8, {1, 2, 3});
  // Printed from its thumbnail below. The next photo has no path of either kind and is refused.
  add_photo("thumb-only", std::string(), (data.home.path() / "thumb.png").string());
  add_photo("no-file", std::nullopt);

  auto thumb = render_print_page(data.context(), config("thumb-only", "minimal", "kg"));
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(pixel(*thumb, 5, 5), (Rgba{1, 2, 3, 255}));

  auto unknown = render_print_page(data.context(), config("nope", "classic", "kg"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(text(unknown.error()),
            R"({"code":"PRINT_PHOTO_NOT_FOUND","params":{"photoId":"nope"}})");

  auto no_file = render_print_page(data.context(), config("no-file", "classic", "kg"));
  ASSERT_FALSE(no_file);
  EXPECT_EQ(text(no_file.error()),
            R"({"code":"PRINT_PHOTO_NO_LOCAL_FILE","params":{"photoId":"no-file"}})");

  data.edit_state([](BootstrapPayload& p) {
    p.email.reset();
    p.user_name.reset();
  });
  auto no_user = render_print_page(data.context(), config("thumb-only", "classic", "kg"));
  ASSERT_FALSE(no_user);
  EXPECT_EQ(text(no_user.error()), R"({"code":"USER_NOT_SIGNED_IN"})");
  data.store_sign_in(kUser);
  EXPECT_TRUE(render_print_page(data.context(), config("thumb-only", "classic", "kg")));

  // Comes last, since nothing in this test mends the lock again.
  data.poison_state_lock();
  auto poisoned = render_print_page(data.context(), config("thumb-only", "classic", "kg"));
  ASSERT_FALSE(poisoned);
  EXPECT_EQ(text(poisoned.error()), R"({"code":"STATE_LOCK_FAILED"})");
}

TEST_F(PrintRender, AJpegDecodedAStripAtATimeGivesThePageOfItsWholeDecode) {
  // Grainy, so that any slip in the fit or in the rows' order shows.
  DecodedImage rgb;
  rgb.width = 900;
  rgb.height = 1300;
  rgb.layout = PixelLayout::Rgb8;
  rgb.pixels.resize(std::size_t{rgb.width} * rgb.height * 3);
  // A fixed seed gives the same grain on each run. The top six bits of the state, 0 to 63, give
  // bytes from 100 to 163.
  std::uint32_t state = 5;
  for (auto& byte : rgb.pixels) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::byte>((state >> 26) + 100);
  }
  const auto path = data.home.path() / "grain.jpg";
  testing::write_jpeg_of(path, rgb);
  add_photo("p", path.string());
  for (const char* frame : {"minimal", "gold_ornate", "polaroid"}) {
    SCOPED_TRACE(frame);
    auto request = config("p", frame, "kg");
    request.filter_id = "vintage";
    request.vignette_intensity = 60;
    request.landscape = true;
    auto page = render_print_page(data.context(), request);
    ASSERT_TRUE(page) << page.error();
    // Both pages start from the same file, so the loss in the JPEG itself cannot explain a
    // difference; only the route from file to page differs.
    auto decoded = decode_image_file(path);
    ASSERT_TRUE(decoded);
    auto whole = compose_print_page(*decoded, request);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(page->width, whole->width);
    EXPECT_TRUE(page->pixels == whole->pixels);
  }
}

// A photo whose file name is not UTF-8 is stored by its path text and
// printed from its own bytes.
TEST_F(PrintRender, APhotoNamedByItsPathTextPrints) {
  // The byte E9 opens a three-byte sequence in UTF-8 and the dot cannot continue it, which makes
  // the name invalid there.
  const auto file = data.home.path() / "caf\xe9.png";
  testing::write_solid_png(file, 8, 8, {7, 8, 9});
  add_photo("latin", local_path_text(file.native()));
  auto page = render_print_page(data.context(), config("latin", "minimal", "kg"));
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(pixel(*page, 5, 5), (Rgba{7, 8, 9, 255}));
}

TEST_F(PrintRender, UnreadableStickerArtStillRenders) {
  testing::write_solid_png(data.home.path() / "grey.png", 40, 60, {128, 128, 128});
  add_photo("p", (data.home.path() / "grey.png").string());
  const StickerArt broken = {"not svg", "<svg", "", "\x01\x02"};
  for (const char* frame : {"spring", "summer", "autumn", "winter"}) {
    auto page = render_print_page(data.context(), config("p", frame, "kg"), broken);
    ASSERT_TRUE(page) << frame << ": " << page.error();
    PrintPage background(1205, 1795);
    draw_frame_background(background, frame, "");
    // (3, 3) lies in the corner where a season's sticker goes, so bare background there shows that
    // the broken art was skipped.
    EXPECT_EQ(pixel(*page, 3, 3), pixel(background, 3, 3)) << frame;
  }
}

}  // namespace
}  // namespace tovanel
