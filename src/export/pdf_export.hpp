#pragma once
// Writing pictures as a PDF document of one page each at 300 dots per inch.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

// The page of a picture of `width` x `height` pixels at 300 dots per inch, in
// millimetres: pixels / 300 x 25.4, in single precision.
std::pair<float, float> pdf_page_size_mm(std::uint32_t width, std::uint32_t height);

// One page per input that is an existing regular file (the others are left
// out silently), in input order, titled "Myrtel Image". Each page shows the
// picture as 8-bit RGB through a quality-100 JPEG. An input that cannot be
// decoded ends the export; with no page at all the error is "no valid images
// for pdf". The pages are written as they are made, into a file that takes
// the place of `output` only once the document is complete.
Result<void, std::string> write_images_pdf(const std::vector<std::string>& inputs,
                                           const std::filesystem::path& output);

}  // namespace tovanel
