#include "export/pdf_export.hpp"

#include <optional>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "export/replacing_write.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/image_encoders.hpp"
#include "imaging/pdf_stream.hpp"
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

Result<void, std::string> write_images_pdf(const std::vector<std::string>& inputs,
                                           const std::filesystem::path& output) {
  // Each page goes to the file as it is made: memory holds one page's picture
  // whatever the number of pages. The file is put in place only once it is
  // complete, so a failure on the way leaves nothing under `output`.
  return write_replacing(output, [&](int fd) -> Result<void, std::string> {
    std::optional<StreamedPdf> document;
    for (const auto& input : inputs) {
      std::error_code error;
      if (!std::filesystem::is_regular_file(input, error)) continue;
      std::uint32_t width = 0;
      std::uint32_t height = 0;
      std::vector<std::uint8_t> jpeg;
      {
        auto decoded = decode_image_file(input);
        if (!decoded) return std::unexpected(std::move(decoded.error().message));
        width = decoded->width;
        height = decoded->height;
        auto encoded = TRY(encode_jpeg(to_rgb8(*decoded), kPageJpegQuality));
        jpeg = std::move(encoded);
      }
      if (!document) {
        auto started = TRY(StreamedPdf::start(fd, "Myrtel Image"));
        document.emplace(std::move(started));
      }
      const auto [width_mm, height_mm] = pdf_page_size_mm(width, height);
      if (auto added = document->add_jpeg_page(jpeg, width, height, width_mm, height_mm); !added) {
        return added;
      }
    }
    if (!document) return std::unexpected(std::string("no valid images for pdf"));
    return document->finish();
  });
}

}  // namespace tovanel
