/*
 * Encodes the photo first, then creates the document, adds its page and draws on it, in that
 * order; TRY returns the first failure, so no half-built PDF gets out.
 */
#include "print/photo_page_pdf.hpp"

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/image_encoders.hpp"
#include "print/print_job.hpp"

namespace tovanel {

Result<std::vector<std::uint8_t>, std::string> photo_page_pdf(const SheetGeometry& sheet,
                                                              const DecodedImage& rgb,
                                                              const PdfDocument::Rect& where) {
  auto jpeg = TRY(encode_jpeg(rgb, 100));
  auto document = TRY(PdfDocument::create(kPrintDocumentName));
  // The page is sized in millimetres but `where` is in points: 25.4 mm are 72 points.
  TRY(document.add_page(sheet.width_mm, sheet.height_mm));
  TRY(document.draw_jpeg(jpeg, where));
  return document.to_bytes();
}

}  // namespace tovanel
