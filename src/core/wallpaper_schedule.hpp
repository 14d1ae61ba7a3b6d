#pragma once
// The automatic wallpaper scheduler as the rest of the program drives it:
// restarted after a new signed-in state or interval is in place, stopped by
// sign-in, sign-out and the development reset.
namespace tovanel {

struct AppContext;

// Implemented by AutoWallpaperScheduler (wallpaper/auto_wallpaper_schedule);
// tests use RecordingWallpaperSchedule (tests/fakes).
class WallpaperScheduleControl {
 public:
  virtual ~WallpaperScheduleControl() = default;
  // Stops the running scheduler and, when the in-memory state is signed in
  // with an interval above zero, starts a new one. Reports nothing. Called
  // without the state lock held: it takes its own copy of the state.
  virtual void restart(AppContext& app) = 0;
  // Cancels the running scheduler, if any. Never fails.
  virtual void stop(AppContext& app) = 0;
};

}  // namespace tovanel
