#include "export/pdf_export.hpp"

#include <optional>
#include <system_error>

#include "export/replacing_write.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/image_encoders.hpp"
#include "imaging/pdf_document.hpp"
#include "imaging/pixel_conversion.hpp"

namespace tovanel {

namespace {

constexpr float kDotsPerInch = 300.0f;
constexpr float kMillimetresPerInch = 25.4f;
constexpr int kPageJpegQuality = 100;

}  // namespace

std::pair<float, float> pdf_page_size_mm(std::uint32_t width, std::uint32_t height) {
  return {static_cast<float>(width) / kDotsPerInch * kMillimetresPerInch,
          static_cast<float>(height) / kDotsPerInch * kMillimetresPerInch};
}

std::expected<void, std::string> write_images_pdf(const std::vector<std::string>& inputs,
                                                  const std::filesystem::path& output) {
  std::optional<PdfDocument> document;
  for (const auto& input : inputs) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(input, error)) continue;
    auto decoded = decode_image_file(input);
    if (!decoded) return std::unexpected(std::move(decoded.error().message));
    auto jpeg = encode_jpeg(to_rgb8(*decoded), kPageJpegQuality);
    if (!jpeg) return std::unexpected(std::move(jpeg.error()));
    if (!document) {
      auto created = PdfDocument::create("Myrtel Image");
      if (!created) return std::unexpected(std::move(created.error()));
      document.emplace(std::move(*created));
    }
    const auto [width_mm, height_mm] = pdf_page_size_mm(decoded->width, decoded->height);
    if (auto added = document->add_jpeg_page(*jpeg, width_mm, height_mm); !added) return added;
  }
  if (!document) return std::unexpected(std::string("no valid images for pdf"));
  return write_replacing(output, [&](int fd) { return document->write_to(fd); });
}

}  // namespace tovanel
