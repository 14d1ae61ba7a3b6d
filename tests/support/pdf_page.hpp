#pragma once
// The first page of a PDF as pixels, through pdftoppm.
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

namespace tovanel::testing {

struct RenderedPage {
  int width = 0;
  int height = 0;
  std::string rgb;  // rows of 8-bit red, green, blue
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (std::size_t(y) * width + x) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

// Fails the test when pdftoppm fails or writes something else than a whole picture.
RenderedPage render_pdf(const std::filesystem::path& pdf, int dpi);

}  // namespace tovanel::testing
