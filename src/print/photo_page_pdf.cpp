#include "print/photo_page_pdf.hpp"

#include "imaging/image_encoders.hpp"
#include "print/print_job.hpp"

namespace tovanel {

std::expected<std::vector<std::uint8_t>, std::string> photo_page_pdf(
    const SheetGeometry& sheet, const DecodedImage& rgb, const PdfDocument::Rect& where) {
  auto jpeg = encode_jpeg(rgb, 100);
  if (!jpeg) return std::unexpected(std::move(jpeg.error()));
  auto document = PdfDocument::create(kPrintDocumentName);
  if (!document) return std::unexpected(std::move(document.error()));
  if (auto page = document->add_page(sheet.width_mm, sheet.height_mm); !page) {
    return std::unexpected(std::move(page.error()));
  }
  if (auto drawn = document->draw_jpeg(*jpeg, where); !drawn) {
    return std::unexpected(std::move(drawn.error()));
  }
  return document->to_bytes();
}

}  // namespace tovanel
