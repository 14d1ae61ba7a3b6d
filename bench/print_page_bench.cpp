// Renders an A4 page (gold_ornate, vintage, vignette 60, grain 40) from a
// grainy, camera-like 24-megapixel JPEG made at run time, as render_print_page
// does once the photo is found (the JPEG decoded a strip at a time into the
// page), against its floor: libvips decoding the same photo, cover-resizing it
// (Lanczos3) and cutting it to the same window, in memory. Both run in this
// process, interleaved, with libvips's cache off; each prints its CPU time
// (every thread) and wall time, minimum and median.
//
//   print_page_bench [repeats]     (at least 5; 7 when not given)
#include <sys/resource.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_photo.hpp"
#include "child_run.hpp"
#include "imaging/scaled_decode.hpp"
#include "imaging/vips_handles.hpp"
#include "imaging/vips_runtime.hpp"
#include "print/print_page.hpp"
#include "print/print_page_plan.hpp"
#include "print/print_render.hpp"

namespace {

namespace fs = std::filesystem;
using tovanel::bench::CostSeries;

// Decode, cover-resize with Lanczos3 and crop to the window, in memory.
bool vips_cover(const fs::path& photo, int ww, int wh) {
  tovanel::VipsImagePtr in(
      vips_image_new_from_file(photo.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (!in) return false;
  const double s = std::max(double(ww) / in->Xsize, double(wh) / in->Ysize);
  VipsImage* resized = nullptr;
  if (vips_resize(in.get(), &resized, s, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
    return false;
  }
  tovanel::VipsImagePtr r(resized);
  VipsImage* cropped = nullptr;
  const int w = std::min(ww, r->Xsize);
  const int h = std::min(wh, r->Ysize);
  if (vips_crop(r.get(), &cropped, (r->Xsize - w) / 2, (r->Ysize - h) / 2, w, h, nullptr) != 0) {
    return false;
  }
  tovanel::VipsImagePtr c(cropped);
  std::size_t size = 0;
  void* memory = vips_image_write_to_memory(c.get(), &size);
  g_free(memory);
  return memory != nullptr;
}

bool print_page(const fs::path& photo, const tovanel::PrintConfig& config) {
  const tovanel::WantedSize whole = [](tovanel::PixelSize full) { return full; };
  auto rows = tovanel::open_jpeg_strips_at_least(photo, whole, tovanel::JpegScales::Eighths);
  if (!rows || !*rows) return false;
  auto page = tovanel::compose_print_page(***rows, config, tovanel::plan_print_page(config));
  if (!page) std::fprintf(stderr, "render failed: %s\n", page.error().c_str());
  return page.has_value();
}

double cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

bool measured(CostSeries& series, const std::function<bool()>& work) {
  const double cpu = cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  if (!work()) return false;
  tovanel::bench::ProcessCost cost;
  cost.wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  cost.cpu_ms = cpu_ms() - cpu;
  series.add(cost);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(5, std::atoi(argv[1])) : 7;
  if (auto started = tovanel::ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  // Every run does all its work: nothing comes from an earlier one.
  vips_cache_set_max(0);
  const fs::path folder =
      fs::temp_directory_path() / ("print_page_bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path photo = folder / "photo.jpg";
  if (!tovanel::bench::make_photo(photo, tovanel::bench::kCameraGrain)) {
    std::fprintf(stderr, "could not make the test photo\n");
    return 1;
  }
  tovanel::PrintConfig config;
  config.frame_id = "gold_ornate";
  config.filter_id = "vintage";
  config.vignette_intensity = 60;
  config.grain_intensity = 40;
  config.paper_size_id = "a4";
  config.border = {3, "#ffffff", 2, 0};
  const auto window = tovanel::plan_print_page(config).window;

  std::printf("photo: %dx%d grainy JPEG; A4 page, window %ux%u\n", tovanel::bench::kPhotoWidth,
              tovanel::bench::kPhotoHeight, window.width, window.height);
  std::printf("load average before: %s\n", tovanel::bench::load_average().c_str());
  CostSeries page, floor;
  for (int i = 0; i < repeats; ++i) {
    if (!measured(page, [&] { return print_page(photo, config); })) return 1;
    if (!measured(floor, [&] {
          return vips_cover(photo, static_cast<int>(window.width), static_cast<int>(window.height));
        })) {
      std::fprintf(stderr, "libvips failed: %s\n", tovanel::take_vips_error().c_str());
      return 1;
    }
  }
  std::printf("load average after:  %s; %d repeats, interleaved\n",
              tovanel::bench::load_average().c_str(), repeats);
  tovanel::bench::print_costs("print page", page);
  tovanel::bench::print_costs("libvips decode, cover and cut (the floor)", floor);
  tovanel::bench::print_cpu_ratio(page, floor, "<=", 2, "print page / its floor, CPU");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
