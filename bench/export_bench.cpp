// Exports of a grainy, camera-like 24-megapixel JPEG (write_exported_image, no
// turn, no resize) to JPEG, PNG, WebP and TIFF, each run as a whole process by
// this program's own driver (`--export`), beside `vips copy` writing the same
// photo to the same format and settings (JPEG at quality 100 without chroma
// subsampling, lossless WebP, deflate TIFF, no metadata). Every measure runs
// once per repeat, interleaved; each prints its peak resident memory, CPU and
// wall time, minimum and median.
//
//   export_bench [repeats]     (at least 5; 7 when not given)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_photo.hpp"
#include "child_run.hpp"
#include "export/image_export.hpp"
#include "imaging/vips_runtime.hpp"

namespace {

namespace fs = std::filesystem;
using tovanel::bench::CostSeries;

struct Format {
  const char* name;       // as the export takes it
  const char* extension;  // of the file
  const char* vips_options;
};

constexpr Format kFormats[] = {
    {"jpeg", "jpg", "[Q=100,subsample-mode=off,strip]"},
    {"png", "png", "[strip]"},
    {"webp", "webp", "[lossless,strip]"},
    {"tiff", "tif", "[compression=deflate,strip]"},
};

int export_once(const char* input, const char* output, const char* format) {
  const auto found = tovanel::find_export_format(format);
  if (!found) return 2;
  tovanel::ExportConfig config;
  config.format = format;
  const auto written = tovanel::write_exported_image(input, output, found->encoding, config);
  if (!written) {
    std::fprintf(stderr, "export failed: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}

double peak_mib(const CostSeries& series) {
  return tovanel::bench::median_of(series.peak_bytes) / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--export")
    return export_once(argv[2], argv[3], argv[4]);
  const int repeats = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  if (auto started = tovanel::ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  const std::string path_value = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto vips = tovanel::find_program_on_path("vips", path_value);
  if (!vips) {
    std::fprintf(stderr, "libvips's vips program must be on PATH\n");
    return 1;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("export_bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path photo = folder / "photo.jpg";
  if (!tovanel::bench::make_photo(photo, tovanel::bench::kCameraGrain)) {
    std::fprintf(stderr, "could not make the test photo: %s\n", tovanel::take_vips_error().c_str());
    return 1;
  }
  const double decoded_mib =
      double(tovanel::bench::kPhotoWidth) * tovanel::bench::kPhotoHeight * 3 / 1048576.0;

  struct Pair {
    const Format* format;
    CostSeries ours;
    CostSeries anchor;
  };
  std::vector<Pair> pairs;
  for (const Format& format : kFormats) pairs.push_back({&format, {}, {}});
  std::printf("photo: %dx%d grainy JPEG, %ju bytes, %.1f MiB decoded\n",
              tovanel::bench::kPhotoWidth, tovanel::bench::kPhotoHeight,
              static_cast<std::uintmax_t>(fs::file_size(photo)), decoded_mib);
  std::printf("load average before: %s\n", tovanel::bench::load_average().c_str());
  for (int r = 0; r < repeats; ++r) {
    for (Pair& pair : pairs) {
      const std::string out = (folder / (std::string("out.") + pair.format->extension)).string();
      const auto ours = tovanel::bench::measure_program(
          "/proc/self/exe", {"--export", photo.string(), out, pair.format->name});
      const auto anchor = tovanel::bench::measure_program(
          *vips, {"copy", photo.string(), out + pair.format->vips_options});
      if (!ours || !anchor) {
        std::fprintf(stderr, "the %s export failed\n", pair.format->name);
        return 1;
      }
      pair.ours.add(*ours);
      pair.anchor.add(*anchor);
    }
  }
  std::printf("load average after:  %s; %d repeats, interleaved\n",
              tovanel::bench::load_average().c_str(), repeats);
  for (const Pair& pair : pairs) {
    const std::string ours = std::string("export to ") + pair.format->name;
    const std::string anchor = std::string("vips copy to ") + pair.format->name;
    tovanel::bench::print_costs(ours.c_str(), pair.ours);
    tovanel::bench::print_costs(anchor.c_str(), pair.anchor);
    std::printf("%-44s peak %.1f MiB, vips copy %.1f MiB: %.2f\n", pair.format->name,
                peak_mib(pair.ours), peak_mib(pair.anchor),
                peak_mib(pair.ours) / peak_mib(pair.anchor));
  }
  // WebP's encoder takes the picture whole, so its export holds it whole too.
  for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    const std::string measure =
        std::string(pairs[i].format->name) + " export peak / vips copy peak";
    tovanel::bench::print_ratio(peak_mib(pairs[i].ours) / peak_mib(pairs[i].anchor), "<=", 1.3,
                                measure.c_str());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
