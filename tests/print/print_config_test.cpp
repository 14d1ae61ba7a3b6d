/*
 * Feeds JSON print requests to parse_print_config_value in both shapes it takes, an object with
 * named members and an array with values by position, and checks what is read and what is refused.
 * Two builders return a fresh valid request, and the tests alter a copy so that a refusal can be
 * traced to the change. The parser returns a config or an error text, so success is asserted
 * before the config is read. The last test checks the paper table and its lookup by id.
 */
#include "print/print_config.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using nlohmann::json;

json studio_request() {
  return json::parse(R"({
    "photoId": "p1", "frameId": "classic", "filterId": "none",
    "grainIntensity": 0, "vignetteIntensity": 0,
    "border": {"thicknessMm": 3, "color": "#ffffff", "innerMarginMm": 2, "cornerRadiusPx": 0},
    "paperSizeId": "kg", "caption": "", "landscape": false,
    "printSafetyMargins": {"topMm": 1, "rightMm": 5, "bottomMm": 1, "leftMm": 2},
    "printQuality": "normal"})");
}

// The same members by position, with the border as an array of thickness, colour, inner margin and
// corner radius. Nine is the shortest length accepted; margins and quality would follow as the
// tenth and eleventh values.
json nine_values() {
  return json::array(
      {"p1", "classic", "none", 0, 0, json::array({3, "#ffffff", 2, 0}), "kg", "", false});
}

TEST(PrintConfigReader, ObjectFormReadsEveryMember) {
  auto config = parse_print_config_value(studio_request());
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->photo_id, "p1");
  EXPECT_EQ(config->border.thickness_mm, 3.0f);
  EXPECT_EQ(config->border.color, "#ffffff");
  ASSERT_TRUE(config->print_safety_margins);
  EXPECT_EQ(config->print_safety_margins->right_mm, 5.0f);
  EXPECT_EQ(config->print_quality, "normal");
}

TEST(PrintConfigReader, ArrayFormLength) {
  auto nine = parse_print_config_value(nine_values());
  ASSERT_TRUE(nine) << nine.error();
  EXPECT_FALSE(nine->print_safety_margins);
  EXPECT_EQ(nine->print_quality, "normal");

  auto eight = nine_values();
  // Index 8 is the landscape flag, the last value an array must have.
  eight.erase(8);
  EXPECT_FALSE(parse_print_config_value(eight));

  auto eleven = nine_values();
  // The margins go in as top, right, bottom, left, and the quality follows them.
  eleven.push_back(json::array({1, 2, 3, 4}));
  eleven.push_back("high");
  auto read = parse_print_config_value(eleven);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->print_safety_margins, (PrintSafetyMargins{1, 2, 3, 4}));
  EXPECT_EQ(read->print_quality, "high");

  auto twelve = eleven;
  twelve.push_back("x");
  EXPECT_FALSE(parse_print_config_value(twelve));

  auto short_border = nine_values();
  // Index 5 is the border, here without its fourth value, the corner radius. The nested array has
  // to be complete too.
  short_border[5] = json::array({3, "#fff", 2});
  EXPECT_FALSE(parse_print_config_value(short_border));
}

TEST(PrintConfigReader, MissingFieldsAreNamed) {
  for (const std::string key : {"frameId", "border", "landscape", "caption"}) {
    auto request = studio_request();
    request.erase(key);
    auto read = parse_print_config_value(request);
    ASSERT_FALSE(read) << key;
    EXPECT_EQ(read.error(), "missing field `" + key + "`");
  }
  auto request = studio_request();
  // A member missing inside the border is named by its own key alone, without the path to it.
  request["border"].erase("cornerRadiusPx");
  auto read = parse_print_config_value(request);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "missing field `cornerRadiusPx`");
}

TEST(PrintConfigReader, OptionalMembers) {
  auto request = studio_request();
  request.erase("printSafetyMargins");
  request.erase("printQuality");
  auto read = parse_print_config_value(request);
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->print_safety_margins);
  EXPECT_EQ(read->print_quality, "normal");

  // Null margins read the same as absent ones.
  request["printSafetyMargins"] = nullptr;
  read = parse_print_config_value(request);
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->print_safety_margins);

  // Null is not the same as absent here: leaving the quality out gives "normal", while null is
  // refused. The margins are still null, which the read before has shown to be accepted.
  request["printQuality"] = nullptr;
  EXPECT_FALSE(parse_print_config_value(request));
}

TEST(PrintConfigReader, ValueForms) {
  struct Case {
    const char* pointer;
    json value;
    bool accepted;
  };
  // The corner radius has to be a whole number that fits 32 unsigned bits: 4294967295 is the
  // largest, and one more is refused. The intensities take fractions, but numbers in quotes are
  // not converted.
  const Case cases[] = {
      {"/border/cornerRadiusPx", 2.5, false},
      {"/border/cornerRadiusPx", -1, false},
      {"/border/cornerRadiusPx", 4294967295u, true},
      {"/border/cornerRadiusPx", 4294967296u, false},
      {"/grainIntensity", 40, true},
      {"/grainIntensity", 12.5, true},
      {"/grainIntensity", "40", false},
      {"/landscape", 1, false},
      {"/photoId", 7, false},
      {"/printSafetyMargins", json::array({1, 2, 3}), false},
      {"/printSafetyMargins", "none", false},
  };
  for (const auto& c : cases) {
    auto request = studio_request();
    // The pointer reaches nested members too, and assigning through it replaces the value already
    // there.
    request[json::json_pointer(c.pointer)] = c.value;
    EXPECT_EQ(parse_print_config_value(request).has_value(), c.accepted)
        << c.pointer << " = " << c.value.dump();
  }
  auto request = studio_request();
  request["grainIntensity"] = 40;
  EXPECT_EQ(parse_print_config_value(request)->grain_intensity, 40.0f);
}

TEST(PrintConfigReader, UnknownKeysAndCaseSensitiveNames) {
  auto request = studio_request();
  request["extra"] = {{"anything", 1}};
  request["FrameId"] = "wood";
  auto read = parse_print_config_value(request);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->frame_id, "classic");

  // Only "FrameId" is left now, and it does not stand in for the missing "frameId".
  request.erase("frameId");
  EXPECT_FALSE(parse_print_config_value(request));
}

TEST(PrintCatalogues, PaperSizes) {
  EXPECT_EQ(find_paper_size("a4").width_px, 2480u);
  EXPECT_EQ(find_paper_size("a4").printer_paper_code, 9u);
  EXPECT_EQ(find_paper_size("kg").printer_paper_code, 41u);
  // An unknown id, here one that differs only in case, gets the pixel size of kg but the code 256,
  // not kg's own 41.
  const auto& upper = find_paper_size("A4");
  EXPECT_EQ(upper.width_px, 1205u);
  EXPECT_EQ(upper.height_px, 1795u);
  EXPECT_EQ(upper.printer_paper_code, 256u);
  // Pixels are millimetres at 300 dpi, rounded to nearest by adding 0.5 before the cast cuts the
  // fraction: 210 mm is 2480.3, so 2480.
  for (const auto& paper : kPaperSizes) {
    EXPECT_EQ(paper.width_px, static_cast<std::uint32_t>(paper.short_mm / 25.4 * 300 + 0.5));
    EXPECT_EQ(paper.height_px, static_cast<std::uint32_t>(paper.long_mm / 25.4 * 300 + 0.5));
  }
}

}  // namespace
}  // namespace tovanel
