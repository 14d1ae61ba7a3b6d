/*
 * Rates how well a photo fits a monitor from resolution, aspect ratio and orientation, and picks
 * the fit mode from the same figures. score_photo_for_monitor does the arithmetic; score_plan_row
 * adds the inputs and a weak-match flag, and score_plan_rows does this for each pair. Missing or
 * zero sizes count as 1, so the divisions stay defined.
 */
#include "wallpaper/photo_scoring.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tovanel {

std::string_view fit_mode_name(FitMode mode) {
  // Indexed by the enum's numeric value, so the names must stay in the order of FitMode.
  static constexpr std::array<std::string_view, 11> kNames = {"preserve_contain_blur",
                                                              "height_fit_blur",
                                                              "width_fit_blur",
                                                              "safe_cover",
                                                              "ultra_wide_contain_blur",
                                                              "fill",
                                                              "smart_fit",
                                                              "fit_height",
                                                              "fit",
                                                              "center",
                                                              "portrait_dual_mono_color"};
  const auto index = static_cast<std::size_t>(mode);
  return index < kNames.size() ? kNames[index] : kNames[0];
}

namespace {

double positive_or_one(const std::optional<std::uint32_t>& value) {
  return value && *value > 0 ? static_cast<double>(*value) : 1.0;
}

// The result is 1.0, 0.82, 0.7 or 0.38, and the thresholds further down rely on these steps.
// Unknown is tested first, so it scores 0.7 whatever the monitor is.
double orientation_score(const PhotoMetadata& analysis, const std::string& monitor_orientation) {
  if (!analysis.orientation || *analysis.orientation == "unknown") return 0.7;
  if (*analysis.orientation == monitor_orientation) return 1.0;
  if (*analysis.orientation == "square") return 0.82;
  return 0.38;
}

}  // namespace

PhotoScore score_photo_for_monitor(const MonitorSummary& monitor, const ScoredPhoto& photo) {
  const PhotoMetadata& analysis = photo.analysis;
  const double pw = positive_or_one(analysis.width);
  const double ph = positive_or_one(analysis.height);
  const double d = pw / ph;
  // The stored aspect ratio, when there is one, drives the scores, while the ratio of the pixel
  // sizes drives the choice of mode.
  const double e = analysis.aspect_ratio.value_or(d);

  const double mw = monitor.width;
  const double mh = monitor.height == 0 ? 1.0 : static_cast<double>(monitor.height);
  const double ma = mw / mh;
  const double coverage = std::min(pw / std::max(mw, 1.0), ph / mh);

  // Too few pixels lower the score in proportion; surplus pixels add little. A coverage of 0.5
  // gives 0.5, 2 gives 1.12, and from 2.5 on it stays at 1.18.
  const double r = coverage < 1 ? coverage : std::clamp(1 + 0.12 * (coverage - 1), 1.0, 1.18);
  const double o = orientation_score(analysis, monitor.orientation);
  // The logarithm treats too wide and too narrow alike: a ratio twice or half the monitor's gives
  // 1 - 0.693 / 1.2, about 0.42.
  const double a = std::clamp(1 - std::abs(std::log(e / ma)) / 1.2, 0.0, 1.0);

  FitMode mode = FitMode::PreserveContainBlur;
  double bonus = 0;
  if (ma < 1) {
    bonus = e < 1 ? 1.5 : 0.78;
  } else {
    if (d < 1) {
      mode = FitMode::PortraitDualMonoColor;
    } else {
      // How far apart the two shapes are, at least 1. A 3:2 photo on a 16:9 monitor gives 1.78 /
      // 1.5, about 1.19, too much for SafeCover.
      const double q = std::max(ma, d) / std::max(std::min(ma, d), 0.0001);
      // 5120x1440 (3.56) passes this limit, 3440x1440 (2.39) does not.
      if (ma >= 2.4) {
        mode =
            d >= 2 && r >= 0.85 && q <= 1.18 ? FitMode::SafeCover : FitMode::UltraWideContainBlur;
      } else {
        mode =
            r >= 0.85 && q <= 1.08 && o >= 0.9 ? FitMode::SafeCover : FitMode::PreserveContainBlur;
      }
    }
    if (ma >= 2.4) {
      bonus = e >= 2 ? 1.5 : (e >= 1.3 ? 1.08 : 0.63);
    } else {
      bonus = e >= 1.3 ? 1.5 : 1.08;
    }
  }

  PhotoScore result;
  result.photo_id = photo.photo.photo_id;
  // For a 3840x2160 landscape photo on a 1920x1080 landscape monitor: 2 * 1.12 + 2.5 + 4 + 1.5 =
  // 10.24. Orientation weighs most.
  result.score = (2 * r + (2.5 * a + 4 * o)) + bonus;
  result.aspect_score = a;
  result.resolution_score = r;
  result.orientation_score = o;
  result.fit_mode = mode;
  return result;
}

PlanRow score_plan_row(const MonitorSummary& monitor, const ScoredPhoto& photo) {
  const PhotoScore score = score_photo_for_monitor(monitor, photo);
  PlanRow row;
  row.monitor = monitor;
  row.photo = photo;
  row.score = score.score;
  row.aspect_score = score.aspect_score;
  row.resolution_score = score.resolution_score;
  row.orientation_score = score.orientation_score;
  row.fit_mode = score.fit_mode;
  // An aspect score under 0.62 means the shapes differ by a factor of more than about 1.58. Of the
  // orientation scores, 0.38 alone falls below 0.6.
  row.weak_match = score.aspect_score < 0.62 || score.orientation_score < 0.6;
  return row;
}

std::vector<PlanRow> score_plan_rows(const std::vector<MonitorSummary>& monitors,
                                     const std::vector<ScoredPhoto>& photos) {
  std::vector<PlanRow> rows;
  rows.reserve(monitors.size() * photos.size());
  for (const MonitorSummary& monitor : monitors) {
    for (const ScoredPhoto& photo : photos) rows.push_back(score_plan_row(monitor, photo));
  }
  return rows;
}

std::string_view monitor_type(std::uint32_t width, std::uint32_t height) {
  const double w = width == 0 ? 1.0 : width;
  const double h = height == 0 ? 1.0 : height;
  const double aspect = w / h;
  // The 2.4 limit matches the one the mode choice uses, so change them together. Ratios from 1 to
  // just under 1.3 reach the end, such as 1280x1024 with 1.25.
  if (aspect >= 2.4) return "ultra_wide_landscape";
  if (aspect < 1) return "portrait";
  if (aspect >= 1.3) return "standard_landscape";
  return "squareish";
}

}  // namespace tovanel
