/*
 * Builds a PDF in memory through libharu and turns its status codes into error strings. A document
 * is created first, pages are appended to it, and the drawing calls act on the page added last,
 * failing while there is none. libharu reports trouble to a handler that records it in the
 * heap-held State; the step that failed then reads the record and clears it, so that later steps
 * start afresh. Output is serialised as a whole and passed in chunks to a sink, which writes to a
 * descriptor or fills a vector.
 */
#include "imaging/pdf_document.hpp"

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/write_all.hpp"

#include <hpdf.h>

#include <array>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

namespace tovanel {

namespace {

constexpr float kPointsPerMillimetre = kPdfPointsPerMillimetre;
// The most bytes a sink is handed in one call.
constexpr std::size_t kWriteBuffer = 8192;

// Lets a unique_ptr own the document, so early returns free it as well.
struct FreeDoc {
  void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};

}  // namespace

// The error handler's record lives here, at an address that stays put when
// the document moves. libharu only calls the handler and returns its status;
// nothing unwinds through it.
struct PdfDocument::State {
  struct Failure {
    HPDF_STATUS code = HPDF_OK;
    HPDF_STATUS detail = 0;
  };
  // Empty between failures; holds the first error since failed() last cleared it. Declared before
  // doc and therefore destroyed after it, so the handler still has a live record while the
  // document is being freed.
  std::optional<Failure> failure;
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, FreeDoc> doc;
  HPDF_Page page = nullptr;  // the last page added

  // `user` is the State pointer given to HPDF_New. Just the first error is kept, since later ones
  // may merely follow from it.
  static void HPDF_STDCALL on_error(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
    auto* state = static_cast<State*>(user);
    if (!state->failure) state->failure = Failure{code, detail};
  }

  // The failure of `step`, with what the handler recorded; clears both.
  std::string failed(std::string_view step) {
    // If the handler recorded nothing, the code comes from the document itself and the detail is
    // reported as 0.
    const Failure failure = this->failure.value_or(Failure{HPDF_GetError(doc.get()), 0});
    this->failure.reset();
    // libharu keeps an error on the document until it is reset, so clearing our own record alone
    // would leave the old code to be found by the next step.
    if (doc) HPDF_ResetError(doc.get());
    return fmt::format("failed to {}: PDF writer error 0x{:04X} (detail {})", step,
                       static_cast<unsigned>(failure.code), static_cast<unsigned>(failure.detail));
  }
};

// The constructors, assignment and destructor are defined here because the header merely declares
// State, and unique_ptr needs the full type to delete it.
PdfDocument::PdfDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

Result<PdfDocument, std::string> PdfDocument::create(std::string_view title) {
  // The State must exist before the document does, as its address is handed to libharu for the
  // handler.
  auto state = std::make_unique<State>();
  state->doc.reset(HPDF_New(&State::on_error, state.get()));
  if (!state->doc) return std::unexpected(std::string("failed to start a PDF document"));
  // Copied because libharu wants a terminated string, which a string_view does not promise.
  const std::string text(title);
  if (HPDF_SetInfoAttr(state->doc.get(), HPDF_INFO_TITLE, text.c_str()) != HPDF_OK) {
    return std::unexpected(state->failed("set the PDF title"));
  }
  return PdfDocument(std::move(state));
}

Result<void, std::string> PdfDocument::add_jpeg_page(std::span<const std::uint8_t> jpeg,
                                                     float width_mm, float height_mm) {
  if (auto added = add_page(width_mm, height_mm); !added) return added;
  return draw_jpeg(jpeg,
                   Rect{0, 0, width_mm * kPointsPerMillimetre, height_mm * kPointsPerMillimetre});
}

Result<std::pair<float, float>, std::string> pdf_page_points(float width_mm, float height_mm) {
  const float width = width_mm * kPointsPerMillimetre;
  const float height = height_mm * kPointsPerMillimetre;
  // PDF readers need not show pages outside these sizes, and libharu makes none.
  const auto fits = [](float points) {
    // Both comparisons are false for NaN, so a side that is not a number is refused too. A side of
    // 25.4 mm gives 72 points and fits; 1 mm gives about 2.83 and does not.
    return points >= HPDF_MIN_PAGE_SIZE && points <= HPDF_MAX_PAGE_SIZE;
  };
  if (!fits(width) || !fits(height)) {
    return std::unexpected(fmt::format(
        "a PDF page of {:.2f} x {:.2f} mm is outside the {:.2f} to {:.0f} mm a page side may have",
        width_mm, height_mm, HPDF_MIN_PAGE_SIZE / kPointsPerMillimetre,
        HPDF_MAX_PAGE_SIZE / kPointsPerMillimetre));
  }
  return std::pair{width, height};
}

Result<void, std::string> PdfDocument::add_page(float width_mm, float height_mm) {
  // Checked before libharu is asked for a page, so a refused size adds nothing to the document.
  auto points = TRY(pdf_page_points(width_mm, height_mm));
  const auto [width, height] = points;
  HPDF_Page page = HPDF_AddPage(state_->doc.get());
  if (!page) return std::unexpected(state_->failed("add a PDF page"));
  if (HPDF_Page_SetWidth(page, width) != HPDF_OK || HPDF_Page_SetHeight(page, height) != HPDF_OK) {
    return std::unexpected(state_->failed("size the PDF page"));
  }
  // Set once the page has its size; until then the drawing calls keep to the page before it.
  state_->page = page;
  return {};
}

Result<void, std::string> PdfDocument::check_page() const {
  if (!state_->page) return std::unexpected(std::string("the PDF document has no page yet"));
  return {};
}

Result<void, std::string> PdfDocument::draw_jpeg(std::span<const std::uint8_t> jpeg, Rect where) {
  if (auto page = check_page(); !page) return page;
  // Each call embeds the data anew, so drawing one picture twice stores it twice.
  HPDF_Image image = HPDF_LoadJpegImageFromMem(state_->doc.get(), jpeg.data(),
                                               static_cast<HPDF_UINT>(jpeg.size()));
  if (!image) return std::unexpected(state_->failed("embed the page picture"));
  if (HPDF_Page_DrawImage(state_->page, image, where.x, where.y, where.width, where.height) !=
      HPDF_OK) {
    return std::unexpected(state_->failed("place the page picture"));
  }
  return {};
}

Result<void, std::string> PdfDocument::stroke_lines(std::span<const Line> lines, float width_pt,
                                                    Colour colour) {
  if (auto page = check_page(); !page) return page;
  HPDF_Page page = state_->page;
  // Colour and width stay in force on the page, so they are set once for all the lines. They must
  // come before the first MoveTo: libharu refuses such changes while a path is open.
  if (HPDF_Page_SetRGBStroke(page, colour.red, colour.green, colour.blue) != HPDF_OK ||
      HPDF_Page_SetLineWidth(page, width_pt) != HPDF_OK) {
    return std::unexpected(state_->failed("set the line style"));
  }
  for (const Line& line : lines) {
    if (HPDF_Page_MoveTo(page, line.x1 * kPointsPerMillimetre, line.y1 * kPointsPerMillimetre) !=
            HPDF_OK ||
        HPDF_Page_LineTo(page, line.x2 * kPointsPerMillimetre, line.y2 * kPointsPerMillimetre) !=
            HPDF_OK ||
        HPDF_Page_Stroke(page) != HPDF_OK) {
      return std::unexpected(state_->failed("draw a line"));
    }
  }
  return {};
}

Result<void, std::string> PdfDocument::show_text(std::string_view font, float size_pt, float x_mm,
                                                 float y_mm, std::string_view text, Colour fill) {
  if (auto page = check_page(); !page) return page;
  HPDF_Page page = state_->page;
  const std::string font_name(font);
  const std::string content(text);
  // With no encoding named, libharu uses the font's own, and the bytes of `text` are interpreted
  // in that.
  HPDF_Font handle = HPDF_GetFont(state_->doc.get(), font_name.c_str(), nullptr);
  if (!handle) return std::unexpected(state_->failed("load the font " + font_name));
  // The order matters: text may be shown only between BeginText and EndText, and a font must be
  // set before TextOut. The chain stops at the first call that fails.
  if (HPDF_Page_SetRGBFill(page, fill.red, fill.green, fill.blue) != HPDF_OK ||
      HPDF_Page_BeginText(page) != HPDF_OK ||
      HPDF_Page_SetFontAndSize(page, handle, size_pt) != HPDF_OK ||
      HPDF_Page_TextOut(page, x_mm * kPointsPerMillimetre, y_mm * kPointsPerMillimetre,
                        content.c_str()) != HPDF_OK ||
      HPDF_Page_EndText(page) != HPDF_OK) {
    return std::unexpected(state_->failed("write a text"));
  }
  return {};
}

Result<void, std::string> PdfDocument::write_to(int fd) {
  return stream_out([fd](const HPDF_BYTE* data, std::size_t size) -> Result<void, std::string> {
    return write_all(fd, std::span<const std::uint8_t>(data, size));
  });
}

Result<std::vector<std::uint8_t>, std::string> PdfDocument::to_bytes() {
  std::vector<std::uint8_t> bytes;
  TRY(stream_out([&bytes](const HPDF_BYTE* data, std::size_t size) -> Result<void, std::string> {
    bytes.insert(bytes.end(), data, data + size);
    return {};
  }));
  return bytes;
}

// Shared by write_to and to_bytes. The whole PDF is built in libharu's memory stream first, so an
// error while building reaches the caller before the sink has received a byte.
Result<void, std::string> PdfDocument::stream_out(const Sink& sink) {
  HPDF_Doc doc = state_->doc.get();
  if (HPDF_SaveToStream(doc) != HPDF_OK) return std::unexpected(state_->failed("build the PDF"));
  std::array<HPDF_BYTE, kWriteBuffer> buffer{};
  for (;;) {
    // Holds the buffer's capacity going in and the bytes read coming out, so it has to be set
    // again each round.
    HPDF_UINT32 size = buffer.size();
    const HPDF_STATUS read = HPDF_ReadFromStream(doc, buffer.data(), &size);
    if (read != HPDF_OK && read != HPDF_STREAM_EOF) {
      return std::unexpected(state_->failed("read the built PDF"));
    }
    // Sent before the end is tested, because the last bytes arrive together with the end-of-stream
    // status. A PDF of 20000 bytes comes as 8192, 8192 and 3616, the last with that status. A sink
    // must accept a size of 0.
    if (auto sent = sink(buffer.data(), size); !sent) return sent;
    if (read == HPDF_STREAM_EOF || size == 0) break;
  }
  // The end of the stream is reported like an error; it is none.
  state_->failure.reset();
  HPDF_ResetError(doc);
  return {};
}

}  // namespace tovanel
