// What each surface of a desktop that draws surface by surface is given:
// the pieces of the monitors it covers, over layouts where surfaces and
// monitors line up, where one surface spans two monitors, one monitor two
// surfaces, and a surface part of a monitor; and the composed picture.
#include "platform/desktop/surface_composition.hpp"

#include <gtest/gtest.h>

#include "imaging/image_decoding.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

const NativeMonitor kLeftHalf{"xrandr:LEFT", 0, 0, 800, 600};
const NativeMonitor kRightHalf{"xrandr:RIGHT", 800, 0, 800, 600};
const NativeMonitor kWideMonitor{"xrandr:WIDE", 0, 0, 1600, 600};

TEST(SurfaceComposition, EachSurfaceHasThePiecesOfTheMonitorsItCovers) {
  const struct {
    const char* name;
    ScreenBounds surface;
    std::vector<NativeMonitor> monitors;
    std::vector<SurfacePiece> pieces;
    std::optional<std::size_t> sole;
  } cases[] = {
      {"a surface that is its monitor",
       {800, 0, 800, 600},
       {kLeftHalf, kRightHalf},
       {{1, 0, 0, 0, 0, 800, 600}},
       1},
      {"one surface over two monitors",
       {0, 0, 1600, 600},
       {kLeftHalf, kRightHalf},
       {{0, 0, 0, 0, 0, 800, 600}, {1, 0, 0, 800, 0, 800, 600}},
       std::nullopt},
      {"the left of two surfaces over one monitor",
       {0, 0, 800, 600},
       {kWideMonitor},
       {{0, 0, 0, 0, 0, 800, 600}},
       std::nullopt},
      {"the right of two surfaces over one monitor",
       {800, 0, 800, 600},
       {kWideMonitor},
       {{0, 800, 0, 0, 0, 800, 600}},
       std::nullopt},
      {"a surface straddling two monitors",
       {400, 100, 800, 400},
       {kLeftHalf, kRightHalf},
       {{0, 400, 100, 0, 0, 400, 400}, {1, 0, 100, 400, 0, 400, 400}},
       std::nullopt},
      {"a surface larger than its monitor",
       {0, 0, 1600, 600},
       {kLeftHalf},
       {{0, 0, 0, 0, 0, 800, 600}},
       std::nullopt},
      {"monitors off the surface", {5000, 0, 800, 600}, {kLeftHalf, kRightHalf}, {}, std::nullopt},
      {"a monitor left of the origin",
       {0, 0, 800, 600},
       {{"xrandr:NEG", -400, 0, 800, 600}},
       {{0, 400, 0, 0, 0, 400, 600}},
       std::nullopt},
      {"a mirror: the later monitor is drawn over",
       {0, 0, 800, 600},
       {kLeftHalf, kLeftHalf},
       {{0, 0, 0, 0, 0, 800, 600}, {1, 0, 0, 0, 0, 800, 600}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(surface_pieces(c.surface, c.monitors), c.pieces) << c.name;
    EXPECT_EQ(sole_monitor(c.surface, c.monitors), c.sole) << c.name;
  }
}

TEST(SurfaceComposition, ThePictureOfASurfaceIsEachMonitorsPictureInItsPlace) {
  testing::TempDir folder;
  const fs::path red = folder.path() / "red.png";
  const fs::path blue = folder.path() / "blue.png";
  testing::write_solid_png(red, 40, 30, {220, 20, 30});
  testing::write_solid_png(blue, 40, 30, {10, 40, 200});
  const auto at = [](const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
    const auto* pixel =
        reinterpret_cast<const std::uint8_t*>(image.pixels.data()) + (y * image.width + x) * 3;
    return std::array<int, 3>{pixel[0], pixel[1], pixel[2]};
  };
  const std::array<int, 3> kRed{220, 20, 30}, kBlue{10, 40, 200}, kBlack{0, 0, 0};

  // A surface over both monitors and a strip below them that no monitor has.
  const auto both = compose_surface({0, 0, 1600, 700}, {kLeftHalf, kRightHalf}, {red, blue});
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(both->width, 1600u);
  EXPECT_EQ(both->height, 700u);
  EXPECT_EQ(at(*both, 10, 10), kRed);
  EXPECT_EQ(at(*both, 799, 599), kRed);
  EXPECT_EQ(at(*both, 800, 0), kBlue);
  EXPECT_EQ(at(*both, 1599, 300), kBlue);
  EXPECT_EQ(at(*both, 700, 650), kBlack);

  // A monitor whose picture is not known yet stays black.
  const auto half =
      compose_surface({400, 0, 800, 600}, {kLeftHalf, kRightHalf}, {red, std::nullopt});
  ASSERT_TRUE(half) << half.error();
  EXPECT_EQ(at(*half, 399, 300), kRed);
  EXPECT_EQ(at(*half, 400, 300), kBlack);

  // The sole monitor's picture is copied as it is; any other is composed.
  const auto copied = write_surface_picture(monitor_bounds(kLeftHalf), {kLeftHalf, kRightHalf},
                                            {red, blue}, folder.path(), "s-");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(testing::read_file(*copied), testing::read_file(red));
  const auto composed = write_surface_picture({0, 0, 1600, 600}, {kLeftHalf, kRightHalf},
                                              {red, blue}, folder.path(), "s-");
  ASSERT_TRUE(composed) << composed.error();
  EXPECT_NE(*composed, *copied);
  EXPECT_TRUE(composed->filename().string().starts_with("s-"));
  const auto decoded = decode_image_file(*composed);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1600u);
  EXPECT_EQ(decoded->height, 600u);
}

}  // namespace
}  // namespace tovanel
