/*
 * Checks the arithmetic that turns a print request into dots on a printer. sheet_geometry gives
 * the sheet and its margins in millimetres, place_image fits an image into what the margins leave,
 * and device_rect turns that placement into whole dots. The resolution and offsets for the last
 * step come from device_values, which reads them from what the printer reports. The spooler
 * options made from the same request are checked as well.
 */
#include "print/print_geometry.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "print/print_job.hpp"

namespace tovanel {
namespace {

// Sets just the paper, orientation and margins; the other fields keep the defaults of PrintConfig.
PrintConfig paper(std::string id, bool landscape = false,
                  std::optional<PrintSafetyMargins> margins = std::nullopt) {
  PrintConfig config;
  config.paper_size_id = std::move(id);
  config.landscape = landscape;
  config.print_safety_margins = margins;
  return config;
}

TEST(PrintPlacement, TheWorkedExamplesDeviceRectangle) {
  // kg portrait, margins 1 / 5 / 1 / 2 (top, right, bottom, left).
  const SheetGeometry sheet = sheet_geometry(paper("kg", false, PrintSafetyMargins{1, 5, 1, 2}));
  // The printable area is 102 - 5 - 2 = 95 mm by 152 - 1 - 1 = 150 mm. The width limits the image,
  // so its height is 95 * 1795 / 1205 = 141.51 mm, and half of the 8.49 mm left over goes above
  // it.
  const Placement placement = place_image(sheet, 1205, 1795);
  EXPECT_FLOAT_EQ(placement.printable_width, 95);
  EXPECT_FLOAT_EQ(placement.printable_height, 150);
  EXPECT_FLOAT_EQ(placement.width, 95);
  EXPECT_NEAR(placement.height, 141.51, 0.01);
  EXPECT_NEAR(placement.offset_y, 4.24, 0.01);
  EXPECT_EQ(placement.offset_x, 0);
  // At 300 dpi the left edge is 2 / 25.4 * 300 = 23.6, so 24, and the top is 5.24 mm, so 62.
  // Offsets of 12 dots move the rectangle but leave its size. At 600 dpi the values are rounded
  // afresh from millimetres, not doubled: 47, not 48.
  const struct {
    DeviceValues device;
    DeviceRect rect;
  } cases[] = {
      {{300, 300, 0, 0}, {24, 62, 1122, 1671}},
      {{300, 300, 12, 12}, {12, 50, 1122, 1671}},
      {{600, 600, 0, 0}, {47, 124, 2244, 3343}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_rect(sheet, placement, c.device), c.rect) << c.device.dpi_x;
  }
}

TEST(PrintPlacement, MarginsAreAtLeastOneMillimetreAndLeaveAtLeastOne) {
  // A margin that is absent, zero, negative, below 1 or not a number becomes 1 mm. In the last row
  // the side margins add up to 120 mm on a 102 mm sheet: they are kept as given, and the printable
  // width is held at 1 mm instead of falling to -18.
  const struct {
    std::optional<PrintSafetyMargins> margins;
    float top, right, bottom, left, printable_width, printable_height;
  } cases[] = {
      {std::nullopt, 1, 1, 1, 1, 100, 150},
      {PrintSafetyMargins{0, 0, 0, 0}, 1, 1, 1, 1, 100, 150},
      {PrintSafetyMargins{-3, 0.5f, std::nanf(""), 2}, 1, 1, 1, 2, 99, 150},
      {PrintSafetyMargins{100, 60, 100, 60}, 100, 60, 100, 60, 1, 1},
  };
  for (const auto& c : cases) {
    const SheetGeometry sheet = sheet_geometry(paper("kg", false, c.margins));
    EXPECT_EQ(sheet.width_mm, 102);
    EXPECT_EQ(sheet.height_mm, 152);
    EXPECT_EQ(sheet.top_mm, c.top);
    EXPECT_EQ(sheet.right_mm, c.right);
    EXPECT_EQ(sheet.bottom_mm, c.bottom);
    EXPECT_EQ(sheet.left_mm, c.left);
    const Placement placement = place_image(sheet, 1205, 1795);
    EXPECT_EQ(placement.printable_width, c.printable_width);
    EXPECT_EQ(placement.printable_height, c.printable_height);
  }
}

TEST(PrintPlacement, SheetsTurnInLandscapeAndUnknownIdsAreKg) {
  // Ids are matched with their case, so "KG" is as unknown as "nope". An unknown id still turns
  // with the landscape flag.
  const struct {
    const char* id;
    bool landscape;
    float width, height;
  } cases[] = {{"a4", true, 297, 210},
               {"2l", false, 127, 178},
               {"nope", false, 102, 152},
               {"nope", true, 152, 102},
               {"KG", false, 102, 152}};
  for (const auto& c : cases) {
    const SheetGeometry sheet = sheet_geometry(paper(c.id, c.landscape));
    EXPECT_EQ(sheet.width_mm, c.width) << c.id;
    EXPECT_EQ(sheet.height_mm, c.height) << c.id;
  }
}

TEST(PrintPlacement, ImagesAreCentredAcrossOrDownOrFillTheArea) {
  const SheetGeometry sheet = sheet_geometry(paper("square"));  // 125 x 125 printable
  const Placement same = place_image(sheet, 1000, 1000);
  EXPECT_EQ(same.width, 125);
  EXPECT_EQ(same.height, 125);
  // The width fills all 125 mm, the height is half of that, and the 62.5 mm left over is split
  // evenly. These values are exact in binary, so they can be compared for equality.
  const Placement wide = place_image(sheet, 2000, 1000);
  EXPECT_EQ(wide.width, 125);
  EXPECT_EQ(wide.height, 62.5f);
  EXPECT_EQ(wide.offset_x, 0);
  EXPECT_EQ(wide.offset_y, 31.25f);
  const Placement tall = place_image(sheet, 1000, 2000);
  EXPECT_EQ(tall.width, 62.5f);
  EXPECT_EQ(tall.offset_x, 31.25f);
  EXPECT_EQ(tall.offset_y, 0);
  // Within 0.001 of the area's proportions: filled exactly.
  const Placement near = place_image(sheet, 10005, 10000);
  // The proportions differ by 0.0005. Without the tolerance the height would come out near 124.94
  // and leave a thin strip of paper.
  EXPECT_EQ(near.width, 125);
  EXPECT_EQ(near.height, 125);
}

TEST(PrintPlacement, RoundingIsHalfAwayFromZeroAndSaturates) {
  constexpr auto max = std::numeric_limits<std::int32_t>::max();
  constexpr auto min = std::numeric_limits<std::int32_t>::min();
  // Values beyond the range of the integer, and those that are not numbers, need a defined result,
  // because casting such a float directly is undefined behaviour.
  const struct {
    float value;
    std::int32_t rounded;
  } cases[] = {{2.5f, 3},    {-2.5f, -3},   {2.49f, 2},      {std::nanf(""), 0},
               {1e20f, max}, {-1e20f, min}, {INFINITY, max}, {-INFINITY, min}};
  for (const auto& c : cases) EXPECT_EQ(round_to_int32(c.value), c.rounded) << c.value;

  // The offsets are taken off after rounding, saturating too.
  SheetGeometry sheet;
  Placement placement;
  // Taking off the lowest integer would overflow x, so x stops at the maximum. The top edge rounds
  // to 12 dots first, and 12 - max still fits, so y is not clamped.
  const DeviceRect rect = device_rect(sheet, placement, {300, 300, min, max});
  EXPECT_EQ(rect.x, max);
  EXPECT_EQ(rect.y, 12 - max);
}

TEST(PrintJobOptions, FollowTheRequest) {
  using Options = std::vector<SpoolerOption>;
  const auto with = [](std::string id, bool landscape, std::string quality) {
    PrintConfig config = paper(std::move(id), landscape);
    config.print_quality = std::move(quality);
    return config;
  };
  // The lists are compared in order. Of the qualities tried, "draft" adds print-quality 3 and
  // "high" adds 5; "normal" and the differently cased "High" add no such option. The a4 row gets
  // stationery, the other papers glossy photo paper.
  const struct {
    PrintConfig config;
    Options options;
  } cases[] = {
      {with("kg", false, "normal"),
       {{"orientation-requested", "3"},
        {"media", "M"},
        {"media-source", "auto"},
        {"media-type", "photographic-glossy"},
        {"print-color-mode", "color"}}},
      {with("a4", false, "draft"),
       {{"orientation-requested", "3"},
        {"media", "M"},
        {"media-source", "auto"},
        {"media-type", "stationery"},
        {"print-quality", "3"},
        {"print-color-mode", "color"}}},
      {with("2l", true, "high"),
       {{"orientation-requested", "4"},
        {"media", "M"},
        {"media-source", "auto"},
        {"media-type", "photographic-glossy"},
        {"print-quality", "5"},
        {"print-color-mode", "color"}}},
      {with("square", false, "High"),
       {{"orientation-requested", "3"},
        {"media", "M"},
        {"media-source", "auto"},
        {"media-type", "photographic-glossy"},
        {"print-color-mode", "color"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(print_job_options(c.config, "M"), c.options) << c.config.paper_size_id;
  }
  EXPECT_EQ(custom_media_name(127, 178), "custom_127x178mm_127x178mm");
}

TEST(PrintJobOptions, DeviceValuesComeFromResolutionAndPaperStrips) {
  // A printer that reports neither resolution nor media is taken as 300 dpi with no offset.
  const DeviceValues none = device_values(std::nullopt, std::nullopt);
  EXPECT_EQ(none.dpi_x, 300);
  EXPECT_EQ(none.dpi_y, 300);
  EXPECT_EQ(none.offset_x, 0);
  // Media lengths are in hundredths of a millimetre, so 423 is 4.23 mm. The two resolutions differ
  // so that a mix-up of the axes would show in the offsets.
  const DeviceValues set =
      device_values(SpoolerResolution{600, 1200}, SpoolerMedia{"m", 10200, 15200, 423, 254, 0, 0});
  EXPECT_EQ(set.dpi_x, 600);
  EXPECT_EQ(set.dpi_y, 1200);
  EXPECT_EQ(set.offset_x, 100);  // 4.23 mm at 600 dpi
  EXPECT_EQ(set.offset_y, 120);  // 2.54 mm at 1200 dpi
}

}  // namespace
}  // namespace tovanel
