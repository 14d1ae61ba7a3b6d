// The render benchmark's driver: one preserve-blur wallpaper render as the
// wallpaper engine makes it (compose_fit_mode, then write_rendered_wallpaper,
// without `magick`), in a program that links only the render and its imaging,
// so that its start loads no more than a render needs.
//
//   render_driver --render PHOTO WIDTH HEIGHT FOLDER [TIMES [THREADS]]
//       (writes FOLDER/wallpaper/bench.jpg, TIMES times over in one process:
//        the program renders in its own long-lived process, one render after
//        another, so the renders after the first show what one costs there;
//        a HEIC photo decodes on THREADS threads, as a wallpaper job gives it
//        the ones no other render needs, else as libheif chooses)
//   render_driver --start                              (loads and leaves: the start alone)
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/clock.hpp"
#include "wallpaper/fit_composition.hpp"
#include "wallpaper/render_cache.hpp"
#include "wallpaper/wallpaper_log.hpp"

namespace {

namespace fs = std::filesystem;

int render_once(const fs::path& photo, std::uint32_t width, std::uint32_t height,
                const fs::path& folder, unsigned threads) {
  tovanel::AppDataDirs dirs;
  dirs.root = folder;
  dirs.logs = folder / "logs";
  dirs.wallpaper = folder / "wallpaper";
  fs::create_directories(dirs.logs);
  tovanel::MonitorSummary monitor;
  monitor.device_path = "xrandr:BENCH";
  monitor.logical_index = 1;
  monitor.width = width;
  monitor.height = height;
  monitor.orientation = "landscape";
  const tovanel::SystemClock clock;
  auto image = tovanel::compose_fit_mode(
      [&](std::string_view line) { tovanel::append_wallpaper_log(dirs, clock, line); }, monitor,
      tovanel::FitMode::PreserveContainBlur, {}, photo, {}, threads);
  if (!image) {
    std::fprintf(stderr, "render failed: %s\n", image.error().message.c_str());
    return 1;
  }
  const auto quality = tovanel::write_rendered_wallpaper(**image, dirs.wallpaper / "bench.jpg",
                                                         tovanel::default_jpeg_encoder());
  if (!quality) {
    std::fprintf(stderr, "write failed: %s\n", quality.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--start") return 0;
  if (argc >= 6 && argc <= 8 && std::string(argv[1]) == "--render") {
    const unsigned long times = argc >= 7 ? std::stoul(argv[6]) : 1;
    const auto threads = static_cast<unsigned>(argc == 8 ? std::stoul(argv[7]) : 0);
    for (unsigned long i = 0; i < times; ++i) {
      if (const int failed =
              render_once(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])),
                          static_cast<std::uint32_t>(std::stoul(argv[4])), argv[5], threads))
        return failed;
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: render_driver --render PHOTO WIDTH HEIGHT FOLDER [TIMES [THREADS]] | "
               "--start\n");
  return 2;
}
