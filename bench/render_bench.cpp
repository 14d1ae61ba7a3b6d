// Preserve-blur wallpaper renders (compose_fit_mode in mode 0, then
// write_rendered_wallpaper, without `magick`) of grainy, camera-like JPEGs,
// each run as a whole process by the small driver beside this program
// (render_driver, which links the render and its imaging alone), beside two
// anchors run as whole processes on the same photo:
// djpeg decoding it at the render's own DCT scale, and ImageMagick 6 doing the
// same geometry (size hint on load, cover of the working image, blur, stretch,
// tint, fit, composite, 4:2:0 JPEG at quality 100). A 24-megapixel photo is
// rendered for 3840 x 2160 and 1920 x 1080; photos of 6, 12 and 48 megapixels
// for 3840 x 2160 too. Every measure runs once per repeat, interleaved, and
// prints its CPU and wall time, minimum and median; so does the driver's
// start alone (`--start`: loading the driver and its libraries, no work),
// which every whole-process figure of the render carries. Two more show the
// least a render to 3840 x 2160 costs: cjpeg encoding a picture of that size
// as the render does, and djpeg decoding the 6 MP photo at its render's scale.
// The program renders in its own process, which has started long before, one
// render after another: the driver rendering the 6 and the 24 MP photos to
// 3840 x 2160 five times over in one process, less once, shows what the
// renders after the first cost there. A 12 MP photo saved as HEIC, tiled as
// phones save it, is rendered to 3840 x 2160 with its tiles decoded on as
// many threads as the machine has cores (at most 8: a wallpaper job gives a
// HEIC photo the threads no other render needs) and on one, against
// heif-convert making a JPEG of it plus the render of the same picture as a
// JPEG.
//
//   render_bench [repeats]     (at least 5; 7 when not given)
//   render_bench --photos DIR  (writes the test photos into DIR and leaves, to
//                               profile the driver on them)
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_photo.hpp"
#include "child_run.hpp"
#include "common/budgeted_tasks.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/pixel_conversion.hpp"
#include "imaging/scaled_decode.hpp"
#include "imaging/vips_runtime.hpp"
#include "support/tiled_heic.hpp"
#include "wallpaper/preserve_blur.hpp"

namespace {

namespace fs = std::filesystem;
using tovanel::bench::CostSeries;

struct Photo {
  int megapixels;
  std::uint32_t width;
  std::uint32_t height;
  fs::path path;
};

struct Target {
  std::uint32_t width;
  std::uint32_t height;
};

// The driver, beside this program.
fs::path driver_path() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path() / "render_driver";
}

std::vector<std::string> render_arguments(const fs::path& photo, Target target,
                                          const fs::path& folder, int times = 1) {
  return {"--render",
          photo.string(),
          std::to_string(target.width),
          std::to_string(target.height),
          folder.string(),
          std::to_string(times)};
}

// Renders one process makes in a row, for the cost of those after the first.
constexpr int kRendersInOneProcess = 5;

// The DCT scale, in eighths, the render decodes `photo` at for `target`.
unsigned render_eighths(const Photo& photo, Target target) {
  const tovanel::PixelSize full{photo.width, photo.height};
  return tovanel::jpeg_eighths_for(
      full, tovanel::preserve_blur_decode_size(full, target.width, target.height));
}

std::vector<std::string> magick_arguments(const Photo& photo, Target target, const fs::path& out) {
  const unsigned eighths = render_eighths(photo, target);
  const auto decoded = [&](std::uint32_t side) { return std::to_string((side * eighths + 7) / 8); };
  const std::string size = std::to_string(target.width) + "x" + std::to_string(target.height);
  const std::string sigma = std::to_string(tovanel::blur_sigma_for(target.width, target.height));
  return {"-define",
          "jpeg:size=" + decoded(photo.width) + "x" + decoded(photo.height),
          photo.path.string(),
          "(",
          "-clone",
          "0",
          "-resize",
          "960x540^",
          "-gravity",
          "center",
          "-extent",
          "960x540",
          "-blur",
          "0x" + sigma,
          "-resize",
          size + "!",
          "-fill",
          "#080a0e",
          "-colorize",
          "37.65",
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
          "-sampling-factor",
          "2x2",
          "-quality",
          "100",
          out.string()};
}

struct Measure {
  std::string label;
  fs::path program;
  std::vector<std::string> arguments;
  CostSeries costs;
};

}  // namespace

int main(int argc, char** argv) {
  const bool photos_only = argc == 3 && std::string(argv[1]) == "--photos";
  const int repeats = argc > 1 && !photos_only ? std::max(5, std::atoi(argv[1])) : 7;
  if (auto started = tovanel::ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  const std::string path_value = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto djpeg = tovanel::find_program_on_path("djpeg", path_value);
  const auto cjpeg = tovanel::find_program_on_path("cjpeg", path_value);
  const auto convert = tovanel::find_program_on_path("convert-im6.q16", path_value);
  const auto heif_convert = tovanel::find_program_on_path("heif-convert", path_value);
  if (!djpeg || !cjpeg || !convert || !heif_convert) {
    std::fprintf(stderr,
                 "djpeg, cjpeg, heif-convert and ImageMagick 6's convert-im6.q16 must be on "
                 "PATH\n");
    return 1;
  }
  const fs::path driver = driver_path();
  if (!fs::is_regular_file(driver)) {
    std::fprintf(stderr, "the driver %s is missing (build the render_bench target)\n",
                 driver.c_str());
    return 1;
  }
  const fs::path folder =
      photos_only ? fs::path(argv[2])
                  : fs::temp_directory_path() / ("render_bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);

  std::vector<Photo> photos;
  for (const int megapixels : {6, 12, 24, 48}) {
    const auto width = static_cast<std::uint32_t>(std::lround(std::sqrt(megapixels * 1.5e6)));
    const std::uint32_t height = width * 2 / 3;
    photos.push_back(
        {megapixels, width, height, folder / ("photo-" + std::to_string(megapixels) + "mp.jpg")});
    if (!tovanel::bench::make_photo(photos.back().path, tovanel::bench::kCameraGrain, megapixels,
                                    static_cast<int>(width), static_cast<int>(height))) {
      std::fprintf(stderr, "could not make the test photo: %s\n",
                   tovanel::take_vips_error().c_str());
      return 1;
    }
  }
  // The 12 MP photo again as a phone's HEIC.
  const fs::path heic = folder / "photo-12mp.heic";
  {
    auto decoded = tovanel::decode_image_file(photos[1].path);
    if (!decoded) {
      std::fprintf(stderr, "could not decode the 12 MP photo\n");
      return 1;
    }
    if (auto made =
            tovanel::testing::write_tiled_heic(tovanel::to_rgb8(*decoded), heic, 90, "fast");
        !made) {
      std::fprintf(stderr, "could not make the HEIC photo: %s\n", made.error().c_str());
      return 1;
    }
  }
  if (photos_only) return 0;
  const Photo& main_photo = photos[2];
  const Target uhd{3840, 2160};
  const Target full_hd{1920, 1080};

  const auto ours = [&](const Photo& photo, Target target) {
    const std::string size = std::to_string(target.width) + "x" + std::to_string(target.height);
    return Measure{"render " + std::to_string(photo.megapixels) + " MP to " + size,
                   driver,
                   render_arguments(photo.path, target, folder / "out"),
                   {}};
  };
  const auto decode = [&](const Photo& photo, Target target) {
    const std::string scale = std::to_string(render_eighths(photo, target)) + "/8";
    return Measure{"djpeg -scale " + scale + " (" + std::to_string(photo.megapixels) + " MP)",
                   *djpeg,
                   {"-scale", scale, "-outfile", "/dev/null", photo.path.string()},
                   {}};
  };
  std::vector<Measure> measures;
  measures.push_back(ours(main_photo, uhd));        // 0
  measures.push_back(decode(main_photo, uhd));      // 1
  measures.push_back(ours(main_photo, full_hd));    // 2
  measures.push_back(decode(main_photo, full_hd));  // 3
  measures.push_back(Measure{"ImageMagick 6, the same render to 3840x2160",
                             *convert,
                             magick_arguments(main_photo, uhd, folder / "magick.jpg"),
                             {}});  // 4
  for (const Photo& photo : photos) {
    if (&photo != &main_photo) measures.push_back(ours(photo, uhd));  // 5 .. 7: 6, 12, 48 MP
  }
  measures.push_back(Measure{"the driver's start alone", driver, {"--start"}, {}});  // 8
  // What every render to 3840 x 2160 costs whatever the photo: a JPEG encode
  // of that size as the render's own (quality 100, 4:2:0), of a render of the
  // 24 MP photo; and the 6 MP photo's decode at its render's scale (8/8).
  const fs::path rendered = folder / "rendered.ppm";
  if (!tovanel::bench::run_program(driver,
                                   render_arguments(main_photo.path, uhd, folder / "once")) ||
      !tovanel::bench::run_program(*djpeg,
                                   {"-outfile", rendered.string(),
                                    (folder / "once" / "wallpaper" / "bench.jpg").string()})) {
    std::fprintf(stderr, "could not make the 3840x2160 picture to encode\n");
    return 1;
  }
  measures.push_back(
      Measure{"cjpeg of a 3840x2160 render, quality 100, 4:2:0",
              *cjpeg,
              {"-quality", "100", "-sample", "2x2", "-outfile", "/dev/null", rendered.string()},
              {}});                            // 9
  measures.push_back(decode(photos[0], uhd));  // 10
  for (const Photo* photo : {&photos[0], &photos[2]}) {
    Measure many = ours(*photo, uhd);
    many.label += ", " + std::to_string(kRendersInOneProcess) + " in one process";
    many.arguments = render_arguments(photo->path, uhd, folder / "out", kRendersInOneProcess);
    measures.push_back(std::move(many));  // 11: 6 MP, 12: 24 MP
  }
  const std::size_t heic_threads = tovanel::machine_width(8);
  for (const std::size_t threads : {heic_threads, std::size_t{1}}) {
    auto arguments = render_arguments(heic, uhd, folder / "out");
    arguments.push_back(std::to_string(threads));
    measures.push_back(
        Measure{"render 12 MP HEIC to 3840x2160, " + std::to_string(threads) + " thread(s)",
                driver,
                std::move(arguments),
                {}});  // 13, 14
  }
  measures.push_back(Measure{"heif-convert of the 12 MP HEIC to JPEG",
                             *heif_convert,
                             {heic.string(), (folder / "heif-convert.jpg").string()},
                             {}});  // 15

  std::printf("photos: grainy JPEGs of 6, 12, 24 and 48 MP (24 MP: %ux%u, %ju bytes); %u cores\n",
              main_photo.width, main_photo.height,
              static_cast<std::uintmax_t>(fs::file_size(main_photo.path)),
              std::thread::hardware_concurrency());
  std::printf("load average before: %s\n", tovanel::bench::load_average().c_str());
  for (int r = 0; r < repeats; ++r) {
    for (Measure& measure : measures) {
      const auto cost = tovanel::bench::measure_program(measure.program, measure.arguments);
      if (!cost) {
        std::fprintf(stderr, "%s failed\n", measure.label.c_str());
        return 1;
      }
      measure.costs.add(*cost);
    }
  }
  std::printf("load average after:  %s; %d repeats, interleaved\n",
              tovanel::bench::load_average().c_str(), repeats);
  for (const Measure& measure : measures)
    tovanel::bench::print_costs(measure.label.c_str(), measure.costs);
  std::printf("render 24 MP to 3840x2160, peak memory: %.1f MiB\n",
              tovanel::bench::median_of(measures[0].costs.peak_bytes) / 1048576.0);

  using tovanel::bench::median_of;
  const auto cpu = [&](std::size_t i) { return median_of(measures[i].costs.cpu_ms); };
  const auto wall = [&](std::size_t i) { return median_of(measures[i].costs.wall_ms); };
  std::printf("ImageMagick 6 / render, CPU: %.1f\n", cpu(4) / cpu(0));
  std::printf(
      "without the driver's start: render 3840x2160 / djpeg %.2f, 1920x1080 / djpeg %.2f, "
      "6 MP / 24 MP %.2f (CPU)\n",
      (cpu(0) - cpu(8)) / cpu(1), (cpu(2) - cpu(8)) / cpu(3),
      (cpu(5) - cpu(8)) / (cpu(0) - cpu(8)));
  // With nothing of the render but the decode and the encode, the 6 MP one
  // would still cost this much of the 24 MP one.
  std::printf(
      "floor: (djpeg 6 MP + cjpeg 3840x2160) / (djpeg 24 MP at its scale + cjpeg) %.2f (CPU)\n",
      (cpu(10) + cpu(9)) / (cpu(1) + cpu(9)));
  // The same with the driver's start on both sides, as every whole-process
  // render carries it: what 6 MP / 24 MP would be if a render did nothing but
  // start, decode and encode.
  std::printf(
      "floor with the driver's start: (start + djpeg 6 MP + cjpeg) / (start + djpeg 24 MP + "
      "cjpeg) %.2f (CPU)\n",
      (cpu(8) + cpu(10) + cpu(9)) / (cpu(8) + cpu(1) + cpu(9)));
  std::printf("4K encode alone / 24 MP render: %.2f, driver's start / 24 MP render: %.2f (CPU)\n",
              cpu(9) / cpu(0), cpu(8) / cpu(0));
  // Each render after the first in one process, as the program makes them.
  const auto later = [&](std::size_t many, std::size_t once) {
    return (cpu(many) - cpu(once)) / (kRendersInOneProcess - 1);
  };
  std::printf(
      "in one process, each render after the first: 6 MP %.1f ms, 24 MP %.1f ms, 6 MP / 24 MP "
      "%.2f (CPU)\n",
      later(11, 5), later(12, 0), later(11, 5) / later(12, 0));
  tovanel::bench::print_ratio(cpu(0) / cpu(1), "<=", 3,
                              "render 3840x2160 / djpeg at its scale, CPU");
  tovanel::bench::print_ratio(cpu(2) / cpu(3), "<=", 3,
                              "render 1920x1080 / djpeg at its scale, CPU");
  tovanel::bench::print_ratio(wall(4) / wall(0), ">=", 10, "ImageMagick 6 / render, wall time");
  tovanel::bench::print_ratio(cpu(5) / cpu(0), "<=", 0.5, "render of 6 MP / of 24 MP, CPU");
  std::printf("12 MP HEIC render / the JPEG's, wall: %.2f on %zu threads, %.2f on one\n",
              wall(13) / wall(6), heic_threads, wall(14) / wall(6));
  tovanel::bench::print_ratio(wall(13) / (wall(15) + wall(6)), "<=", 1,
                              "12 MP HEIC render / (heif-convert + the JPEG's render), wall time");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
