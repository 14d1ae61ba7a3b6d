#include "print/photo_page_pdf.hpp"

#include "common/failure_of.hpp"
#include "imaging/image_encoders.hpp"
#include "print/print_job.hpp"

namespace tovanel {

Result<std::vector<std::uint8_t>, std::string> photo_page_pdf(const SheetGeometry& sheet,
                                                              const DecodedImage& rgb,
                                                              const PdfDocument::Rect& where) {
  auto jpeg = encode_jpeg(rgb, 100);
  if (!jpeg) return failure_of(jpeg);
  auto document = PdfDocument::create(kPrintDocumentName);
  if (!document) return failure_of(document);
  if (auto page = document->add_page(sheet.width_mm, sheet.height_mm); !page) {
    return failure_of(page);
  }
  if (auto drawn = document->draw_jpeg(*jpeg, where); !drawn) {
    return failure_of(drawn);
  }
  return document->to_bytes();
}

}  // namespace tovanel
