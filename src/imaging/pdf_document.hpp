#pragma once
// PDF documents of picture pages, written with libharu and kept in memory
// until written out.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

inline constexpr float kPdfPointsPerMillimetre = 72.0f / 25.4f;

// A page of `width_mm` x `height_mm` in points; refused when a side is
// outside the 3 to 14400 points (about 1.06 to 5080 mm) a PDF page may have.
Result<std::pair<float, float>, std::string> pdf_page_points(float width_mm, float height_mm);

class PdfDocument {
 public:
  // A PDF 1.3 document without pages, with `title` in its information.
  static Result<PdfDocument, std::string> create(std::string_view title);

  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  ~PdfDocument();

  // Appends a page of `width_mm` x `height_mm` whose whole area the JPEG
  // covers. The JPEG's data is embedded as it is, so the page shows exactly
  // the samples it decodes to. A side must be 3 to 14400 points (about 1.06
  // to 5080 mm), the sizes PDF allows.
  Result<void, std::string> add_jpeg_page(std::span<const std::uint8_t> jpeg, float width_mm,
                                          float height_mm);

  // Appends an empty page of `width_mm` x `height_mm` (sides as for
  // add_jpeg_page); the drawing calls below draw on the last page.
  Result<void, std::string> add_page(float width_mm, float height_mm);

  // In points from the page's lower-left corner.
  struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
  };
  struct Colour {
    float red = 0;  // 0 to 1
    float green = 0;
    float blue = 0;
  };
  // A straight line between two points given in millimetres from the page's
  // lower-left corner.
  struct Line {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
  };

  // The JPEG embedded as it is and stretched over `where`.
  Result<void, std::string> draw_jpeg(std::span<const std::uint8_t> jpeg, Rect where);
  // Each line stroked on its own, all in one colour and width (in points).
  Result<void, std::string> stroke_lines(std::span<const Line> lines, float width_pt,
                                         Colour colour);
  // `font` is one of the standard PDF fonts; the baseline starts at (x_mm, y_mm).
  Result<void, std::string> show_text(std::string_view font, float size_pt, float x_mm, float y_mm,
                                      std::string_view text, Colour fill);

  // Serialises the document in memory and writes it to the open file `fd`
  // (left open) through an 8 KiB buffer.
  Result<void, std::string> write_to(int fd);
  // The serialised document.
  Result<std::vector<std::uint8_t>, std::string> to_bytes();

 private:
  struct State;
  Result<void, std::string> check_page() const;
  using Sink = std::function<Result<void, std::string>(const std::uint8_t*, std::size_t)>;
  Result<void, std::string> stream_out(const Sink& sink);
  explicit PdfDocument(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tovanel
