#pragma once
// A one-page PDF of the sheet's size with one photo drawn on it.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/pdf_document.hpp"
#include "print/print_geometry.hpp"

namespace tovanel {

// `rgb` as a JPEG of quality 100 in `where` (points from the page's lower
// left corner), the document titled with the print job's name.
Result<std::vector<std::uint8_t>, std::string> photo_page_pdf(const SheetGeometry& sheet,
                                                              const DecodedImage& rgb,
                                                              const PdfDocument::Rect& where);

}  // namespace tovanel
