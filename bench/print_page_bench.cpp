// Renders an A4 page (gold_ornate, vintage, vignette 60, grain 40) from a
// 24-megapixel JPEG made at run time, against a plain libvips decode,
// cover-resize and crop of the same photo to the same window; prints both
// medians and their ratio.
//
//   print_page_bench [runs]
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_photo.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/vips_handles.hpp"
#include "imaging/vips_runtime.hpp"
#include "print/print_page.hpp"
#include "print/print_render.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using tovanel::bench::kPhotoHeight;
using tovanel::bench::kPhotoWidth;
using tovanel::bench::make_photo;

// Decode, cover-resize with Lanczos3 and crop to the window, in memory.
bool vips_cover(const fs::path& photo, int ww, int wh) {
  tovanel::VipsImagePtr in(vips_image_new_from_file(photo.c_str(), nullptr));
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (auto started = tovanel::ensure_vips_started(); !started) {
    std::fprintf(stderr, "libvips: %s\n", started.error().c_str());
    return 1;
  }
  const fs::path folder =
      fs::temp_directory_path() / ("print_page_bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path photo = folder / "photo.jpg";
  if (!make_photo(photo)) {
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
  const auto window = tovanel::photo_window(tovanel::page_size_px("a4", false),
                                            tovanel::print_frame_insets(config));

  std::vector<double> page_ms, vips_ms;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    auto decoded = tovanel::decode_image_file(photo);
    if (!decoded) return 1;
    auto page = tovanel::compose_print_page(*decoded, config);
    page_ms.push_back(ms_since(start));
    if (!page) {
      std::fprintf(stderr, "render failed: %s\n", page.error().c_str());
      return 1;
    }
    start = Clock::now();
    if (!vips_cover(photo, static_cast<int>(window.width), static_cast<int>(window.height))) {
      std::fprintf(stderr, "libvips failed: %s\n", tovanel::take_vips_error().c_str());
      return 1;
    }
    vips_ms.push_back(ms_since(start));
  }
  const double ratio = median(page_ms) / median(vips_ms);
  std::printf("print page median:   %.1f ms\n", median(page_ms));
  std::printf("libvips cover median: %.1f ms\n", median(vips_ms));
  std::printf("time ratio: %.2f (target <= 3.00) %s\n", ratio, ratio <= 3.0 ? "ok" : "MISSED");
  fs::remove_all(folder);
  return 0;
}
