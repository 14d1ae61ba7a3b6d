/*
 * Writes a PDF straight to a descriptor as pages arrive, keeping just a small buffer, the object
 * offsets and the page numbers in memory. Starting writes the header, the catalogue and the title;
 * each added page writes a picture, its drawing commands and a page object; finishing writes the
 * page tree, the offset table and the trailer. Everything goes through one put function that
 * counts bytes, because the table at the end must give the exact position of each object.
 */
#include "imaging/pdf_stream.hpp"

#include <fmt/format.h>

#include <vector>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/text_escapes.hpp"
#include "common/write_all.hpp"
#include "imaging/pdf_document.hpp"

namespace tovanel {

namespace {

constexpr std::size_t kWriteBuffer = 8192;

// Object numbers: the catalogue, the page tree and the information come
// first; then each page's picture, its content and the page itself.
constexpr std::uint32_t kCatalog = 1;
// Numbered early but written by finish(), when all the pages are known. The catalogue and the
// pages can refer to it before then, as PDF references may point forward.
constexpr std::uint32_t kPages = 2;
constexpr std::uint32_t kInfo = 3;
constexpr std::uint32_t kFirstPageObject = 4;
// Page n, counted from 0, owns three numbers from 4 + 3n: the third page has picture 10, content
// 11 and page object 12.
constexpr std::uint32_t kObjectsPerPage = 3;

// A PDF literal string: backslash, parentheses escaped.
std::string literal(std::string_view text) {
  return "(" + backslash_escaped(text, kParenthesizedEscaping) + ")";
}

// A real number as PDF readers take it: no exponent, at most four decimals.
std::string real(float value) {
  std::string text = fmt::format("{:.4f}", value);
  while (text.back() == '0') text.pop_back();
  // The trimming above stops at the point, so whole numbers keep their own zeros: 100.0000 becomes
  // "100." and then "100", while 0.5000 becomes "0.5".
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Offsets count from the first byte written here, not from the descriptor's position, so the PDF
// should begin at the start of the file.
struct StreamedPdf::State {
  int fd = -1;
  std::vector<std::uint8_t> buffer;
  std::uint64_t offset = 0;            // bytes sent so far, buffered ones too
  std::vector<std::uint64_t> objects;  // byte offset of object n at n - 1
  std::vector<std::uint32_t> page_objects;
  bool finished = false;

  Result<void, std::string> flush() {
    if (buffer.empty()) return {};
    auto written = write_all(fd, std::span<const std::uint8_t>(buffer.data(), buffer.size()));
    // Emptied even when the write failed, so those bytes are not sent a second time.
    buffer.clear();
    return written;
  }

  Result<void, std::string> put(std::span<const std::uint8_t> bytes) {
    offset += bytes.size();
    // What is waiting goes out before anything newer, which keeps the bytes in order. With 8000
    // bytes buffered, 300 more would make 8300, so the buffer is flushed and then holds the 300. A
    // block of 8192 or more that does not fit is written directly from the caller's memory. The
    // buffer thus never outgrows its reserved size.
    if (buffer.size() + bytes.size() > kWriteBuffer) {
      if (auto flushed = flush(); !flushed) return flushed;
      if (bytes.size() >= kWriteBuffer) return write_all(fd, bytes);
    }
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    return {};
  }

  Result<void, std::string> put(std::string_view text) {
    return put(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size()));
  }

  // Starts object `number`, which must be the next one written or given.
  Result<void, std::string> open(std::uint32_t number) {
    // Numbers may be skipped: the information object, 3, is written right after the catalogue, 1,
    // which leaves slot 2 at offset 0 until finish() writes the page tree.
    if (objects.size() < number) objects.resize(number, 0);
    objects[number - 1] = offset;
    return put(fmt::format("{} 0 obj\n", number));
  }

  // For objects whose whole body is text at hand. The picture calls open() and put() itself, so
  // its data need not be copied into a string.
  Result<void, std::string> object(std::uint32_t number, std::string_view body) {
    if (auto opened = open(number); !opened) return opened;
    return put(fmt::format("{}\nendobj\n", body));
  }
};

StreamedPdf::StreamedPdf(std::unique_ptr<State> state) : state_(std::move(state)) {}
StreamedPdf::StreamedPdf(StreamedPdf&&) noexcept = default;
StreamedPdf& StreamedPdf::operator=(StreamedPdf&&) noexcept = default;
StreamedPdf::~StreamedPdf() = default;

Result<StreamedPdf, std::string> StreamedPdf::start(int fd, std::string_view title) {
  auto state = std::make_unique<State>();
  state->fd = fd;
  state->buffer.reserve(kWriteBuffer);
  // The second line's high bytes mark the file as binary for transfer tools.
  TRY(state->put(std::string_view("%PDF-1.3\n%\xe2\xe3\xcf\xd3\n")));
  TRY(state->object(kCatalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", kPages)));
  TRY(state->object(kInfo, "<< /Title " + literal(title) + " >>"));
  return StreamedPdf(std::move(state));
}

Result<void, std::string> StreamedPdf::add_jpeg_page(std::span<const std::uint8_t> jpeg,
                                                     std::uint32_t width, std::uint32_t height,
                                                     float width_mm, float height_mm) {
  State& s = *state_;
  if (s.finished) return std::unexpected(std::string("the PDF document is finished"));
  // The size is checked before any output, so a refused page leaves the file as it was and can be
  // followed by another.
  auto points = TRY(pdf_page_points(width_mm, height_mm));
  const std::string w = real(points.first);
  const std::string h = real(points.second);
  const auto base =
      kFirstPageObject + static_cast<std::uint32_t>(s.page_objects.size()) * kObjectsPerPage;
  const std::uint32_t image = base;
  const std::uint32_t content = base + 1;
  const std::uint32_t page = base + 2;

  if (auto put = s.open(image); !put) return put;
  // The dictionary declares 8-bit RGB, so the JPEG must have three components and really measure
  // `width` x `height`. The length covers the JPEG alone; the line break before endstream is not
  // part of it.
  if (auto put = s.put(fmt::format(
          "<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB "
          "/BitsPerComponent 8 /Filter [ /DCTDecode ] /Length {} >>\nstream\n",
          width, height, jpeg.size()));
      !put) {
    return put;
  }
  if (auto put = s.put(jpeg); !put) return put;
  if (auto put = s.put(std::string_view("\nendstream\nendobj\n")); !put) return put;

  // PDF draws an image into a unit square, so the matrix stretches it to the page's width and
  // height in points; q and Q keep that change to this drawing. The trailing newline counts
  // towards the length and puts endstream on a line of its own.
  const std::string drawing = fmt::format("q\n{} 0 0 {} 0 0 cm\n/Im1 Do\nQ\n", w, h);
  if (auto put = s.object(
          content, fmt::format("<< /Length {} >>\nstream\n{}endstream", drawing.size(), drawing));
      !put) {
    return put;
  }
  // The name Im1 can be the same on each page because it is looked up in that page's own
  // resources.
  if (auto put = s.object(
          page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [ 0 0 {} {} ] /Resources << "
                            "/ProcSet [ /PDF /ImageC ] /XObject << /Im1 {} 0 R >> >> /Contents "
                            "{} 0 R >>",
                            kPages, w, h, image, content));
      !put) {
    return put;
  }
  // Recorded after all three objects were accepted; the count of this list sets the next page's
  // object numbers, and finish() lists its entries as the page tree's children.
  s.page_objects.push_back(page);
  return {};
}

Result<void, std::string> StreamedPdf::finish() {
  State& s = *state_;
  if (s.finished) return std::unexpected(std::string("the PDF document is finished"));
  // Set before anything is written, so a finish that fails cannot be run again and append a second
  // ending.
  s.finished = true;
  std::string kids;
  for (const std::uint32_t page : s.page_objects) kids += fmt::format("{} 0 R ", page);
  if (auto put = s.object(kPages, fmt::format("<< /Type /Pages /Kids [ {}] /Count {} >>", kids,
                                              s.page_objects.size()));
      !put) {
    return put;
  }
  // Taken before the table is put, as startxref must point at the word xref.
  const std::uint64_t table = s.offset;
  std::string xref = fmt::format("xref\n0 {}\n0000000000 65535 f \n", s.objects.size() + 1);
  // Each entry must be exactly 20 bytes, which is why the offset is padded to ten digits and a
  // space precedes the newline. The size is one more than the objects because entry 0 heads the
  // free list: one page makes 6 objects and a size of 7.
  for (const std::uint64_t at : s.objects) xref += fmt::format("{:010} 00000 n \n", at);
  xref += fmt::format("trailer\n<< /Size {} /Root {} 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n",
                      s.objects.size() + 1, kCatalog, kInfo, table);
  if (auto put = s.put(xref); !put) return put;
  // Sends what is still buffered; without it the end of the file would be missing. The descriptor
  // stays open.
  return s.flush();
}

}  // namespace tovanel
