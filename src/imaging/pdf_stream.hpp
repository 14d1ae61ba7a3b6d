#pragma once
// A PDF 1.3 document of picture pages written to its file as the pages come:
// each page's objects go out whole as soon as the page is added, so memory
// holds one page's picture at a time however many pages there are. The page
// tree, the cross-reference table and the trailer follow the last page.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovanel {

class StreamedPdf {
 public:
  // Writes the header, the catalogue and the information (`title`) to `fd`
  // from its current offset, through an 8 KiB buffer; `fd` stays open.
  static Result<StreamedPdf, std::string> start(int fd, std::string_view title);
  StreamedPdf(StreamedPdf&&) noexcept;
  StreamedPdf& operator=(StreamedPdf&&) noexcept;
  ~StreamedPdf();

  // A page of `width_mm` x `height_mm` that the baseline RGB JPEG of
  // `width` x `height` pixels covers, embedded as it is. A side must be 3 to
  // 14400 points, as for PdfDocument.
  Result<void, std::string> add_jpeg_page(std::span<const std::uint8_t> jpeg, std::uint32_t width,
                                          std::uint32_t height, float width_mm, float height_mm);

  // The page tree, the cross-reference table and the trailer, then the
  // buffer's last bytes. Nothing may be added afterwards.
  Result<void, std::string> finish();

 private:
  struct State;
  explicit StreamedPdf(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tovanel
