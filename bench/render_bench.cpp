// A 3840 x 2160 preserve-blur wallpaper render of a 24-megapixel JPEG
// (compose_fit_mode in mode 0, then write_rendered_wallpaper), without
// `magick`, against djpeg on the same photo and ImageMagick 6's convert doing
// the same work, and against the same render from the photo decoded at full
// size, all in the same run; prints the medians, the ratios and the render's
// peak memory against the decoded photo's size.
//
//   render_bench [runs]
//
// The peak is measured in a child run of this program (`--measure-peak photo
// folder`), so that making the test photo does not count.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_photo.hpp"
#include "child_run.hpp"
#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/process_run.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/vips_runtime.hpp"
#include "wallpaper/fit_composition.hpp"
#include "wallpaper/render_cache.hpp"

namespace {

using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

tovanel::MonitorSummary monitor() {
  tovanel::MonitorSummary m;
  m.device_path = "xrandr:BENCH";
  m.logical_index = 1;
  m.width = kWidth;
  m.height = kHeight;
  m.orientation = "landscape";
  return m;
}

// One render as the wallpaper engine does it, or (`whole`) from the photo
// decoded at full size for comparison; the JPEG quality used, or -1.
int render_once(const fs::path& photo, const fs::path& folder, bool whole = false) {
  tovanel::AppDataDirs dirs;
  dirs.root = folder;
  dirs.logs = folder / "logs";
  dirs.wallpaper = folder / "wallpaper";
  fs::create_directories(dirs.logs);
  const tovanel::SystemClock clock;
  tovanel::PhotoMetadata analysis;
  analysis.width = tovanel::bench::kPhotoWidth;
  analysis.height = tovanel::bench::kPhotoHeight;
  auto image = [&]() -> std::expected<tovanel::DecodedImage, tovanel::DecodeError> {
    if (!whole) {
      return tovanel::compose_fit_mode(dirs, clock, monitor(),
                                       tovanel::FitMode::PreserveContainBlur, analysis, photo,
                                       tovanel::BackgroundTool{});
    }
    auto decoded = tovanel::decode_image_file(photo);
    if (!decoded) return std::unexpected(decoded.error());
    return tovanel::compose_decoded(*decoded, photo, monitor(),
                                    tovanel::FitMode::PreserveContainBlur,
                                    tovanel::BackgroundTool{});
  }();
  if (!image) {
    std::fprintf(stderr, "render failed: %s\n", image.error().message.c_str());
    return -1;
  }
  const auto quality = tovanel::write_rendered_wallpaper(*image, dirs.wallpaper / "bench.jpg",
                                                         tovanel::default_jpeg_encoder());
  if (!quality) {
    std::fprintf(stderr, "write failed: %s\n", quality.error().c_str());
    return -1;
  }
  return *quality;
}

int measure_peak(const char* photo, const char* folder) {
  if (!tovanel::ensure_vips_started()) return 1;
  const long before = tovanel::bench::resident_bytes();
  if (render_once(photo, folder) < 0) return 1;
  std::printf("%ld\n", tovanel::bench::peak_bytes() - before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure-peak") return measure_peak(argv[2], argv[3]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (auto started = tovanel::ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("render_bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path photo = folder / "photo.jpg";
  if (!tovanel::bench::make_photo(photo)) {
    std::fprintf(stderr, "could not make the test photo: %s\n", tovanel::take_vips_error().c_str());
    return 1;
  }
  const std::string path_value = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto djpeg = tovanel::find_program_on_path("djpeg", path_value);
  auto convert = tovanel::find_program_on_path("convert-im6.q16", path_value);
  if (!convert) convert = tovanel::find_program_on_path("convert", path_value);
  if (!djpeg || !convert) {
    std::fprintf(stderr, "djpeg and ImageMagick 6's convert must be on PATH\n");
    return 1;
  }
  const std::size_t decoded_bytes =
      std::size_t{tovanel::bench::kPhotoWidth} * tovanel::bench::kPhotoHeight * 3;
  std::printf("photo: %dx%d, %ju bytes; render %ux%u; %u cores\n", tovanel::bench::kPhotoWidth,
              tovanel::bench::kPhotoHeight, static_cast<std::uintmax_t>(fs::file_size(photo)),
              kWidth, kHeight, std::thread::hardware_concurrency());

  std::vector<double> ours, whole, reference;
  int quality = -1;
  for (int i = 0; i < runs; ++i) {
    auto start = Steady::now();
    if (render_once(photo, folder / "whole", true) < 0) return 1;
    whole.push_back(ms_since(start));
    start = Steady::now();
    quality = render_once(photo, folder / "data");
    ours.push_back(ms_since(start));
    if (quality < 0) return 1;
    start = Steady::now();
    if (!tovanel::bench::run_program(*djpeg, {"-outfile", "/dev/null", photo.native()})) {
      std::fprintf(stderr, "djpeg failed\n");
      return 1;
    }
    reference.push_back(ms_since(start));
  }
  // The same work in ImageMagick 6: background, fitted photo over it, quality 100.
  std::vector<double> magick;
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  for (int i = 0; i < std::max(1, runs / 3); ++i) {
    const auto start = Steady::now();
    if (!tovanel::bench::run_program(*convert, {photo.native(),
                                                "(",
                                                "-clone",
                                                "0",
                                                "-resize",
                                                "960x540!",
                                                "-blur",
                                                "0x36",
                                                "-resize",
                                                size + "!",
                                                ")",
                                                "(",
                                                "-clone",
                                                "0",
                                                "-resize",
                                                size,
                                                ")",
                                                "-delete",
                                                "0",
                                                "-gravity",
                                                "center",
                                                "-composite",
                                                "-quality",
                                                "100",
                                                (folder / "magick.jpg").native()})) {
      std::fprintf(stderr, "convert failed\n");
      return 1;
    }
    magick.push_back(ms_since(start));
  }
  const fs::path written = folder / "data" / "wallpaper" / "bench.jpg";
  std::string sampling;
  tovanel::bench::run_program(
      *convert, {"-format", "%[jpeg:sampling-factor]", written.native() + "[0]", "info:"},
      &sampling);

  const double ratio = median(ours) / median(reference);
  const double speedup = median(magick) / median(ours);
  std::printf("render median:        %.1f ms (quality %d, sampling %s, %ju bytes)\n", median(ours),
              quality, sampling.c_str(), static_cast<std::uintmax_t>(fs::file_size(written)));
  std::printf("from a whole decode:  %.1f ms (ratio %.2f)\n", median(whole),
              median(whole) / median(reference));
  std::printf("djpeg median:         %.1f ms\n", median(reference));
  std::printf("ImageMagick 6 median: %.1f ms\n", median(magick));
  std::printf("time ratio to djpeg: %.2f (target <= 5, aim 3) %s\n", ratio,
              ratio <= 5 ? "ok" : "MISSED");
  std::printf("faster than ImageMagick 6: %.1fx (target >= 10) %s\n", speedup,
              speedup >= 10 ? "ok" : "MISSED");

  std::string peak_text;
  if (!tovanel::bench::run_self({"--measure-peak", photo.native(), (folder / "peak").native()},
                                peak_text)) {
    std::fprintf(stderr, "peak measurement failed\n");
    return 1;
  }
  const double peak = std::stod(peak_text);
  const double memory_ratio = peak / static_cast<double>(decoded_bytes);
  std::printf("peak memory: %.1f MiB for %.1f MiB of decoded photo, ratio %.2f (target <= 4) %s\n",
              peak / 1048576.0, decoded_bytes / 1048576.0, memory_ratio,
              memory_ratio <= 4 ? "ok" : "MISSED");
  fs::remove_all(folder);
  return 0;
}
