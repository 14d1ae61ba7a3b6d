// Photo scores, fit modes, weak matches and monitor types.
#include "wallpaper/photo_scoring.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tovanel {
namespace {

// The orientation is taken as given and not worked out from the size, so a caller has to pass one
// that matches its width and height.
MonitorSummary monitor(std::uint32_t width, std::uint32_t height, const char* orientation) {
  MonitorSummary m;
  m.device_path = "xrandr:TEST";
  m.logical_index = 1;
  m.width = width;
  m.height = height;
  m.orientation = orientation;
  return m;
}

// Builds a photo whose analysis may be missing in part or whole; nullopt stands for a value the
// analysis did not supply.
ScoredPhoto photo(std::optional<std::uint32_t> width, std::optional<std::uint32_t> height,
                  std::optional<const char*> orientation, std::optional<double> aspect) {
  ScoredPhoto p;
  p.photo.photo_id = "photo-1";
  p.analysis.width = width;
  p.analysis.height = height;
  // Without a value the field keeps its default, as dereferencing an empty optional is undefined.
  if (orientation) p.analysis.orientation = *orientation;
  p.analysis.aspect_ratio = aspect;
  return p;
}

TEST(PhotoScoring, ScoresModesAndWeakMatchesOfTheReferenceCases) {
  const struct {
    const char* label;
    MonitorSummary monitor;
    ScoredPhoto photo;
    double score;
    // The values fit 1 - |ln(photo aspect / monitor aspect)| / 1.2. For 1.5 against 1.7778 the
    // logarithm is 0.1699, which gives 0.8584. A photo without analysis scores like a square one,
    // 0.5205.
    double aspect;
    // Taken from the smaller of the width and height ratios. Below 1 it is the ratio itself, as in
    // 1280 / 1920 = 0.6667. Above 1 the excess counts at 0.12, so 3000 / 1920 = 1.5625 gives
    // 1.0675, and 6000x4000 stops at 1.18. Missing sizes count as 1, hence 1 / 1920.
    double resolution;
    // 1.0 where photo and monitor agree, 0.82 for a square photo on a landscape monitor, 0.7 when
    // unknown and 0.38 for portrait on landscape.
    double orientation;
    // SafeCover is expected where the shapes match and the photo is at least as large as the
    // monitor. 1280x720 has the right shape but too few pixels, so it gets the blur mode.
    FitMode mode;
    // The line falls between aspect scores 0.6122, which is weak, and 0.6686, which is not, even
    // though both of those rows have full orientation scores.
    bool weak;
  } cases[] = {
      {"6000x4000 on 1920x1080", monitor(1920, 1080, "landscape"),
       photo(6000, 4000, "landscape", 1.5), 10.006, 0.8584, 1.18, 1.0, FitMode::PreserveContainBlur,
       false},
      {"3840x2160 on 1920x1080", monitor(1920, 1080, "landscape"),
       photo(3840, 2160, "landscape", 3840.0 / 2160), 10.24, 1.0, 1.12, 1.0, FitMode::SafeCover,
       false},
      {"1280x720 on 1920x1080", monitor(1920, 1080, "landscape"),
       photo(1280, 720, "landscape", 1280.0 / 720), 9.3333, 1.0, 0.6667, 1.0,
       FitMode::PreserveContainBlur, false},
      {"3000x4000 portrait", monitor(1920, 1080, "landscape"), photo(3000, 4000, "portrait", 0.75),
       5.4370, 0.2808, 1.0675, 0.38, FitMode::PortraitDualMonoColor, true},
      {"no analysis", monitor(1920, 1080, "landscape"),
       photo(std::nullopt, std::nullopt, std::nullopt, std::nullopt), 5.1824, 0.5205, 1.0 / 1920,
       0.7, FitMode::PreserveContainBlur, true},
      {"square photo", monitor(1920, 1080, "landscape"), photo(3000, 3000, "square", 1.0),
       2 * 1.0675 + 2.5 * 0.5205 + 4 * 0.82 + 1.08, 0.5205, 1.0675, 0.82,
       FitMode::PreserveContainBlur, true},
      // 3440x1440 is just under the ultra-wide line, 5120x1440 above it.
      {"1.5 on 3440x1440", monitor(3440, 1440, "landscape"), photo(6000, 4000, "landscape", 1.5),
       2 * 1.0893 + 2.5 * 0.6122 + 4 + 1.5, 0.6122, 1.0893, 1.0, FitMode::PreserveContainBlur,
       true},
      {"1.5 on 5120x1440", monitor(5120, 1440, "landscape"), photo(6000, 4000, "landscape", 1.5),
       2 * 1.0206 + 2.5 * 0.2808 + 4 + 1.08, 0.2808, 1.0206, 1.0, FitMode::UltraWideContainBlur,
       true},
      {"5120x1440 on 3440x1440", monitor(3440, 1440, "landscape"),
       photo(5120, 1440, "landscape", 5120.0 / 1440), 2 * 1.0 + 2.5 * 0.6686 + 4 + 1.5, 0.6686, 1.0,
       1.0, FitMode::PreserveContainBlur, false},
      {"5120x1440 on 5120x1440", monitor(5120, 1440, "landscape"),
       photo(5120, 1440, "landscape", 5120.0 / 1440), 2 + 2.5 + 4 + 1.5, 1.0, 1.0, 1.0,
       FitMode::SafeCover, false},
      {"portrait monitor", monitor(1080, 1920, "portrait"), photo(3000, 4000, "portrait", 0.75),
       2 * 1.13 + 2.5 * 0.7603 + 4 + 1.5, 0.7603, 1.13, 1.0, FitMode::PreserveContainBlur, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const PhotoScore score = score_photo_for_monitor(c.monitor, c.photo);
    EXPECT_EQ(score.photo_id, "photo-1");
    // The expected sums use terms rounded to four places, so the total is held less tightly than
    // the parts.
    EXPECT_NEAR(score.score, c.score, 2e-3);
    EXPECT_NEAR(score.aspect_score, c.aspect, 1e-4);
    EXPECT_NEAR(score.resolution_score, c.resolution, 1e-4);
    EXPECT_DOUBLE_EQ(score.orientation_score, c.orientation);
    EXPECT_EQ(score.fit_mode, c.mode);
    // The plan row is scored by a separate call and must agree with the direct score in mode and
    // value, and carry the monitor and photo unchanged.
    const PlanRow row = score_plan_row(c.monitor, c.photo);
    EXPECT_EQ(row.weak_match, c.weak);
    EXPECT_FALSE(row.is_reused);
    EXPECT_EQ(row.monitor, c.monitor);
    EXPECT_EQ(row.photo, c.photo);
    EXPECT_EQ(row.fit_mode, c.mode);
    EXPECT_DOUBLE_EQ(row.score, score.score);
  }
}

// Two monitors and two photos give four rows, with the photo changing fastest.
TEST(PhotoScoring, RowsGoMonitorByMonitorInPoolOrderAndNoneForAnEmptyList) {
  ScoredPhoto a = photo(6000, 4000, "landscape", 1.5);
  a.photo.photo_id = "a";
  ScoredPhoto b = a;
  b.photo.photo_id = "b";
  MonitorSummary second = monitor(2560, 1440, "landscape");
  second.logical_index = 2;
  const auto rows = score_plan_rows({monitor(1920, 1080, "landscape"), second}, {a, b});
  // The loop below indexes order, which has four entries, by the row count, so a wrong count has
  // to stop the test here.
  ASSERT_EQ(rows.size(), 4u);
  const std::pair<std::uint32_t, const char*> order[] = {{1, "a"}, {1, "b"}, {2, "a"}, {2, "b"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].monitor.logical_index, order[i].first);
    EXPECT_EQ(rows[i].photo.photo.photo_id, order[i].second);
  }
  EXPECT_TRUE(score_plan_rows({monitor(1920, 1080, "landscape")}, {}).empty());
  EXPECT_TRUE(score_plan_rows({}, {a}).empty());
}

TEST(PhotoScoring, FitModeNamesAndMonitorTypes) {
  const std::pair<FitMode, const char*> names[] = {
      {FitMode::PreserveContainBlur, "preserve_contain_blur"},
      {FitMode::HeightFitBlur, "height_fit_blur"},
      {FitMode::WidthFitBlur, "width_fit_blur"},
      {FitMode::SafeCover, "safe_cover"},
      {FitMode::UltraWideContainBlur, "ultra_wide_contain_blur"},
      {FitMode::Fill, "fill"},
      {FitMode::SmartFit, "smart_fit"},
      {FitMode::FitHeight, "fit_height"},
      {FitMode::Fit, "fit"},
      {FitMode::Center, "center"},
      {FitMode::PortraitDualMonoColor, "portrait_dual_mono_color"},
  };
  for (const auto& [mode, name] : names) EXPECT_EQ(fit_mode_name(mode), name);

  // The ultra-wide line lies between 3440 / 1440 = 2.389 and 2400 / 1000 = 2.4, while 1280 / 1024
  // = 1.25 still counts as squareish. The zero sizes must not divide by zero: their results fit a
  // zero side counted as 1, giving 1 for 0x0 and 1920 for 1920x0.
  const struct {
    std::uint32_t width, height;
    const char* type;
  } types[] = {{5120, 1440, "ultra_wide_landscape"},
               {2400, 1000, "ultra_wide_landscape"},
               {3440, 1440, "standard_landscape"},
               {1920, 1080, "standard_landscape"},
               {1280, 1024, "squareish"},
               {1000, 1000, "squareish"},
               {1080, 1920, "portrait"},
               {0, 0, "squareish"},
               {1920, 0, "ultra_wide_landscape"}};
  for (const auto& t : types) {
    EXPECT_EQ(monitor_type(t.width, t.height), t.type) << t.width << "x" << t.height;
  }
}

}  // namespace
}  // namespace tovanel
