// Test helper: tovanel-print-page <frame> <paper> <portrait|landscape>
//                                 <thickness mm> <inner margin mm> <out.png>
// Writes the 300 dpi page the print renderer makes of a solid magenta photo
// with that frame and border (white, square corners, no filter or effects).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/decoded_image.hpp"
#include "imaging/png_encoder.hpp"
#include "print/print_render.hpp"

using namespace tovanel;

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: tovanel-print-page <frame> <paper> <portrait|landscape> <thickness mm> "
                 "<inner margin mm> <out.png>\n");
    return 2;
  }
  PrintConfig config;
  config.frame_id = argv[1];
  config.filter_id = "none";
  config.paper_size_id = argv[2];
  config.landscape = std::string(argv[3]) == "landscape";
  config.border = {std::strtof(argv[4], nullptr), "#ffffff", std::strtof(argv[5], nullptr), 0};

  DecodedImage photo;
  photo.width = 800;
  photo.height = 600;
  photo.layout = PixelLayout::Rgb8;
  photo.pixels.resize(std::size_t{photo.width} * photo.height * 3);
  for (std::size_t i = 0; i < photo.pixels.size(); i += 3) {
    photo.pixels[i] = std::byte{255};
    photo.pixels[i + 1] = std::byte{0};
    photo.pixels[i + 2] = std::byte{255};
  }
  auto page = compose_print_page(photo, config);
  if (!page) {
    std::fprintf(stderr, "%s\n", page.error().c_str());
    return 1;
  }
  DecodedImage image;
  image.width = page->width;
  image.height = page->height;
  image.layout = PixelLayout::Rgba8;
  image.pixels.resize(page->pixels.size());
  std::memcpy(image.pixels.data(), page->pixels.data(), page->pixels.size());
  if (auto written = write_png_file(image, argv[6]); !written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
