#pragma once
// How well a photo suits a monitor, and how it is to be placed there. Pure
// computation in double precision; the planning engine decides what to do with
// the scores.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/event_payloads.hpp"
#include "model/payload.hpp"

namespace tovanel {

enum class FitMode : std::uint8_t {
  PreserveContainBlur = 0,
  HeightFitBlur = 1,
  WidthFitBlur = 2,
  SafeCover = 3,
  UltraWideContainBlur = 4,
  Fill = 5,
  SmartFit = 6,
  FitHeight = 7,
  Fit = 8,
  Center = 9,
  PortraitDualMonoColor = 10,
};

// The name render keys and log lines carry.
std::string_view fit_mode_name(FitMode mode);

// A photo of the pool with what scoring and rendering need of it.
struct ScoredPhoto {
  PhotoItem photo;
  PhotoMetadata analysis;
  std::filesystem::path local_path;
  friend bool operator==(const ScoredPhoto&, const ScoredPhoto&) = default;
};

struct PhotoScore {
  std::string photo_id;
  double score = 0;
  double aspect_score = 0;
  double resolution_score = 0;
  double orientation_score = 0;
  FitMode fit_mode = FitMode::PreserveContainBlur;
};

struct PlanRow {
  MonitorSummary monitor;
  ScoredPhoto photo;
  double score = 0;
  double aspect_score = 0;
  double resolution_score = 0;
  double orientation_score = 0;
  FitMode fit_mode = FitMode::PreserveContainBlur;
  bool is_reused = false;
  bool weak_match = false;
};

PhotoScore score_photo_for_monitor(const MonitorSummary& monitor, const ScoredPhoto& photo);
PlanRow score_plan_row(const MonitorSummary& monitor, const ScoredPhoto& photo);
// Monitor by monitor, each with every photo in pool order.
std::vector<PlanRow> score_plan_rows(const std::vector<MonitorSummary>& monitors,
                                     const std::vector<ScoredPhoto>& photos);

// The shape class of a monitor, for the render diagnostics.
std::string_view monitor_type(std::uint32_t width, std::uint32_t height);

}  // namespace tovanel
