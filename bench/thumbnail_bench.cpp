// Thumbnails of grainy, camera-like 24-megapixel JPEGs: the program's
// thumbnail writer (write_thumbnail_file) run over all of them by this
// program's own driver (`--thumbnails`) as one whole process, beside one
// vipsthumbnail process over the same files. Both work on one thread (the
// writer uses one; vipsthumbnail gets VIPS_CONCURRENCY=1) and write the same
// output: fitted within 512 x 512, JPEG at quality 82, chroma not subsampled,
// no metadata. The two alternate over the repeats; each prints its CPU and
// wall time per photo, minimum and median.
//
//   thumbnail_bench [photos] [repeats]     (12 photos, 5 repeats when not given)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_photo.hpp"
#include "child_run.hpp"
#include "imaging/thumbnail_image.hpp"
#include "imaging/vips_runtime.hpp"
#include "storage/local_thumbnail.hpp"

namespace {

namespace fs = std::filesystem;
using tovanel::bench::CostSeries;

int thumbnails(const fs::path& out, int count, char** photos) {
  for (int i = 0; i < count; ++i) {
    const fs::path photo = photos[i];
    if (auto written = tovanel::write_thumbnail_file(photo, out / photo.filename()); !written) {
      std::fprintf(stderr, "thumbnail failed: %s\n", written.error().c_str());
      return 1;
    }
  }
  return 0;
}

CostSeries per_photo(const CostSeries& series, int photos) {
  CostSeries out;
  for (std::size_t i = 0; i < series.cpu_ms.size(); ++i) {
    out.cpu_ms.push_back(series.cpu_ms[i] / photos);
    out.wall_ms.push_back(series.wall_ms[i] / photos);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--thumbnails") {
    return thumbnails(argv[2], argc - 3, argv + 3);
  }
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
  const int repeats = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
  if (auto started = tovanel::ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  const std::string path_value = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto vipsthumbnail = tovanel::find_program_on_path("vipsthumbnail", path_value);
  if (!vipsthumbnail) {
    std::fprintf(stderr, "vipsthumbnail must be on PATH\n");
    return 1;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("thumbnail_bench-" + std::to_string(::getpid()));
  const fs::path ours_out = folder / "ours";
  const fs::path anchor_out = folder / "vips";
  fs::create_directories(ours_out);
  fs::create_directories(anchor_out);

  std::vector<std::string> photos;
  for (int i = 0; i < count; ++i) {
    photos.push_back((folder / ("photo-" + std::to_string(i) + ".jpg")).string());
    if (!tovanel::bench::make_photo(photos.back(), tovanel::bench::kCameraGrain, i)) {
      std::fprintf(stderr, "could not make a test photo: %s\n", tovanel::take_vips_error().c_str());
      return 1;
    }
  }
  const std::string box = std::to_string(tovanel::kThumbnailBox);
  std::vector<std::string> anchor{
      "-s", box + "x" + box, "-o",
      (anchor_out /
       ("%s.jpg[Q=" + std::to_string(tovanel::kThumbnailQuality) + ",subsample-mode=off,strip]"))
          .string()};
  anchor.insert(anchor.end(), photos.begin(), photos.end());
  std::vector<std::string> ours{"--thumbnails", ours_out.string()};
  ours.insert(ours.end(), photos.begin(), photos.end());

  std::printf("photos: %d grainy JPEGs of %dx%d; one thread each side\n", count,
              tovanel::bench::kPhotoWidth, tovanel::bench::kPhotoHeight);
  std::printf("load average before: %s\n", tovanel::bench::load_average().c_str());
  CostSeries ours_costs, anchor_costs;
  for (int r = 0; r < repeats; ++r) {
    const auto mine = tovanel::bench::measure_program("/proc/self/exe", ours);
    const auto theirs =
        tovanel::bench::measure_program(*vipsthumbnail, anchor, {"VIPS_CONCURRENCY=1"});
    if (!mine || !theirs) {
      std::fprintf(stderr, "%s failed\n", mine ? "vipsthumbnail" : "the thumbnail writer");
      return 1;
    }
    ours_costs.add(*mine);
    anchor_costs.add(*theirs);
  }
  std::printf("load average after:  %s; %d repeats, alternating\n",
              tovanel::bench::load_average().c_str(), repeats);
  tovanel::bench::print_costs("write_thumbnail_file, per photo", per_photo(ours_costs, count));
  tovanel::bench::print_costs("vipsthumbnail, per photo", per_photo(anchor_costs, count));
  tovanel::bench::print_cpu_ratio(ours_costs, anchor_costs, "<=", 1.5,
                                  "thumbnail writer / vipsthumbnail, CPU");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
