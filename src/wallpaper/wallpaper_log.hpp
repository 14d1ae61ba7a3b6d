#pragma once
// "wallpaper.log" in the logs folder: one line per call, written by every
// piece of wallpaper work. Nothing here ever fails towards the caller.
#include <functional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "core/app_context.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

inline constexpr std::string_view kWallpaperLogFile = "wallpaper.log";

// Where a piece of wallpaper work puts its lines.
using WallpaperLog = std::function<void(std::string_view message)>;

// Appends the line to the resolved folders' log.
void append_wallpaper_log(const AppDataDirs& dirs, const Clock& clock, std::string_view message);

// Resolves the data folders for this one line; when they cannot be had, the
// line is dropped.
void append_wallpaper_log(AppContext& app, std::string_view message);

// Lines held back, each with the time it was made, to be written together
// when the work before them has written its own.
class HeldWallpaperLines {
 public:
  explicit HeldWallpaperLines(const Clock& clock) : clock_(&clock) {}

  void add(std::string_view message);
  // Adds to these lines.
  WallpaperLog log();
  // Writes the lines held, in one write, and holds none afterwards.
  void write(const AppDataDirs& dirs);

 private:
  const Clock* clock_;
  std::string text_;
};

}  // namespace tovanel
