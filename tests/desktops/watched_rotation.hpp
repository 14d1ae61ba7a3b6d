#pragma once
// The program's own rotation over a GuestWallpaperRun: the real scheduler on
// the run's pool, with one-second steps, the session's own monitor watch and
// an interval far longer than any test (or the rotation off), so every tick
// it runs is one for a change of the monitors. What each of those ticks did
// is kept for the test.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "desktops/guest_wallpaper_run.hpp"
#include "wallpaper/auto_wallpaper_schedule.hpp"

namespace tovanel::testing {

class WatchedRotation {
 public:
  enum class Interval { Long, Off };
  // Starts the rotation and returns once its watch listens (or the patience
  // ran out: then watching() is false).
  WatchedRotation(GuestWallpaperRun& run, std::chrono::seconds patience,
                  Interval interval = Interval::Long);
  // Stops the task and waits for its end.
  ~WatchedRotation();
  WatchedRotation(const WatchedRotation&) = delete;
  WatchedRotation& operator=(const WatchedRotation&) = delete;

  bool watching();

  // Waits for a tick after a monitor change that left the pictures made for
  // the monitors there are now, or that failed; its outcome. A tick for an
  // earlier layout of a burst is passed over. Fails when none came within
  // the patience.
  Result<void, std::string> wait_for_tick_for_current_monitors(std::chrono::seconds patience);

 private:
  struct Tick {
    Result<void, std::string> outcome;
    std::string pictures_for;  // the layout the stored rotation names after it
  };
  std::string stored_layout();

  GuestWallpaperRun& run_;
  LastMonitorTopology topology_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool watch_started_ = false;
  std::vector<Tick> ticks_;
  std::size_t seen_ = 0;
  std::unique_ptr<AutoWallpaperScheduler> scheduler_;
};

}  // namespace tovanel::testing
