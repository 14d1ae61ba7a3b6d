/*
 * Runs tables of JSON texts through `json::parse` and `parse_export_config_value`, then compares
 * the outcome with a whole expected config or an exact error message. One table holds accepted
 * input, the other refused input, so together they mark both sides of each numeric limit. The
 * reader takes a config, and the resize inside it, either as an object with named keys or as an
 * array in fixed order.
 */
#include "export/export_config.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

using nlohmann::json;

// Builds an expected value in the order of the array form: rotation, resize, format, quality. The
// default of 100 is what the reader must fill in when quality is absent, so rows without a quality
// test that default too.
ExportConfig config(std::int32_t rotate, std::optional<ResizeSpec> resize, std::string format,
                    std::uint8_t quality = 100) {
  return ExportConfig{rotate, resize, std::move(format), quality};
}

// Keys match exactly and strings are kept as they are: `"Format"` and `"quality "` are ignored
// like `"other"`, so quality stays 100 and the format keeps its leading space. A null resize
// equals an absent one. In an array only the fourth element may be left out, and its resize may
// still be an object.
TEST(ExportConfigReader, ReadsObjectsAndArraysOfThreeOrFour) {
  const struct {
    const char* text;
    // The whole value is compared, so a row also checks the fields its text leaves out.
    ExportConfig read;
  } cases[] = {
      {R"({"format":"png"})", config(0, std::nullopt, "png")},
      {R"({"format":"JPG","rotateDegrees":-90,"quality":0,"resize":null})",
       config(-90, std::nullopt, "JPG", 0)},
      {R"({"format":" png","Format":"jpg","quality ":7,"other":[1]})",
       config(0, std::nullopt, " png")},
      {R"({"format":"tif","resize":{"width":4294967295,"height":0,"keepAspect":true}})",
       config(0, ResizeSpec{4294967295u, 0, true}, "tif")},
      {R"({"format":"webp","resize":[800,600,false],"quality":255})",
       config(0, ResizeSpec{800, 600, false}, "webp", 255)},
      {R"([90,null,"png"])", config(90, std::nullopt, "png")},
      {R"([-2147483648,[1,2,true],"jpeg",1])",
       config(-2147483648, ResizeSpec{1, 2, true}, "jpeg", 1)},
      {R"([2147483647,{"width":3,"height":4,"keepAspect":false},"gif"])",
       config(2147483647, ResizeSpec{3, 4, false}, "gif")},
      {R"({"format":"png","rotateDegrees":-0})", config(0, std::nullopt, "png")},
  };
  for (const auto& c : cases) {
    const auto read = parse_export_config_value(json::parse(c.text));
    // The test must stop here on a refusal, since `*read` below needs a value. The message is
    // evaluated only on failure, when `error()` exists.
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(*read, c.read) << c.text;
  }
}

TEST(ExportConfigReader, RefusesNullsFractionsRangesKindsAndLengths) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({})", "missing key \"format\""},
      {R"({"format":null})", "invalid value for \"format\": expected a string"},
      {R"({"format":"png","quality":null})",
       "invalid value for \"quality\": expected an unsigned 8-bit integer"},
      {R"({"format":"png","quality":256})",
       "invalid value for \"quality\": expected an unsigned 8-bit integer"},
      {R"({"format":"png","quality":-1})",
       "invalid value for \"quality\": expected an unsigned 8-bit integer"},
      {R"({"format":"png","quality":90.0})",
       "invalid value for \"quality\": expected an unsigned 8-bit integer"},
      {R"({"format":"png","rotateDegrees":null})",
       "invalid value for \"rotateDegrees\": expected a signed 32-bit integer"},
      {R"({"format":"png","rotateDegrees":2147483648})",
       "invalid value for \"rotateDegrees\": expected a signed 32-bit integer"},
      {R"({"format":"png","rotateDegrees":-2147483649})",
       "invalid value for \"rotateDegrees\": expected a signed 32-bit integer"},
      {R"({"format":"png","rotateDegrees":1.5})",
       "invalid value for \"rotateDegrees\": expected a signed 32-bit integer"},
      {R"({"format":"png","rotateDegrees":"90"})",
       "invalid value for \"rotateDegrees\": expected a signed 32-bit integer"},
      {R"({"format":"png","resize":{"width":1,"height":1}})", "missing key \"keepAspect\""},
      {R"({"format":"png","resize":{"width":4294967296,"height":1,"keepAspect":true}})",
       "invalid value for \"width\": expected an unsigned 32-bit integer"},
      {R"({"format":"png","resize":{"width":-1,"height":1,"keepAspect":true}})",
       "invalid value for \"width\": expected an unsigned 32-bit integer"},
      {R"({"format":"png","resize":{"width":1,"height":null,"keepAspect":true}})",
       "invalid value for \"height\": expected an unsigned 32-bit integer"},
      {R"({"format":"png","resize":{"width":1,"height":1,"keepAspect":null}})",
       "invalid value for \"keepAspect\": expected true or false"},
      {R"({"format":"png","resize":[1,1]})",
       "invalid length 2 for ResizeSpec, expected 3 elements"},
      {R"({"format":"png","resize":[1,1,true,0]})",
       "invalid length 4 for ResizeSpec, expected 3 elements"},
      {R"({"format":"png","resize":"800x600"})",
       "invalid type for ResizeSpec: expected an object or an array"},
      {R"(["png",null,90])",
       "invalid value for \"rotateDegrees\": expected a signed 32-bit integer"},
      {R"([90,null])", "invalid length 2 for ExportConfig, expected 3 to 4 elements"},
      {R"([90,null,"png",100,1])", "invalid length 5 for ExportConfig, expected 3 to 4 elements"},
      {R"([null,null,"png"])",
       "invalid value for \"rotateDegrees\": expected a signed 32-bit integer"},
      {R"([0,null,"png",null])",
       "invalid value for \"quality\": expected an unsigned 8-bit integer"},
      {R"("png")", "invalid type for ExportConfig: expected an object or an array"},
      {R"(null)", "invalid type for ExportConfig: expected an object or an array"},
  };
  for (const auto& c : cases) {
    const auto read = parse_export_config_value(json::parse(c.text));
    ASSERT_FALSE(read) << c.text;
    // Messages are compared in full, so rewording one in the reader means changing its rows here.
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tovanel
