#pragma once
// PDF documents of picture pages, written with libharu and kept in memory
// until written out.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tovanel {

class PdfDocument {
 public:
  // A PDF 1.3 document without pages, with `title` in its information.
  static std::expected<PdfDocument, std::string> create(std::string_view title);

  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  // Appends a page of `width_mm` x `height_mm` whose whole area the JPEG
  // covers. The JPEG's data is embedded as it is, so the page shows exactly
  // the samples it decodes to. A side must be 3 to 14400 points (about 1.06
  // to 5080 mm), the sizes PDF allows.
  std::expected<void, std::string> add_jpeg_page(std::span<const std::uint8_t> jpeg, float width_mm,
                                                 float height_mm);
  std::size_t page_count() const;

  // Serialises the document in memory and writes it to the open file `fd`
  // (left open) through an 8 KiB buffer.
  std::expected<void, std::string> write_to(int fd);

 private:
  struct State;
  explicit PdfDocument(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tovanel
