#include "imaging/pdf_document.hpp"

#include <hpdf.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <type_traits>

#include <fmt/format.h>

namespace tovanel {

namespace {

constexpr float kPointsPerMillimetre = 72.0f / 25.4f;
constexpr std::size_t kWriteBuffer = 8192;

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
  std::optional<Failure> failure;
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, FreeDoc> doc;
  std::size_t pages = 0;

  static void HPDF_STDCALL on_error(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
    auto* state = static_cast<State*>(user);
    if (!state->failure) state->failure = Failure{code, detail};
  }

  // The failure of `step`, with what the handler recorded; clears both.
  std::string failed(std::string_view step) {
    const Failure failure = this->failure.value_or(Failure{HPDF_GetError(doc.get()), 0});
    this->failure.reset();
    if (doc) HPDF_ResetError(doc.get());
    return fmt::format("failed to {}: PDF writer error 0x{:04X} (detail {})", step,
                       static_cast<unsigned>(failure.code), static_cast<unsigned>(failure.detail));
  }
};

PdfDocument::PdfDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::expected<PdfDocument, std::string> PdfDocument::create(std::string_view title) {
  auto state = std::make_unique<State>();
  state->doc.reset(HPDF_New(&State::on_error, state.get()));
  if (!state->doc) return std::unexpected(std::string("failed to start a PDF document"));
  const std::string text(title);
  if (HPDF_SetInfoAttr(state->doc.get(), HPDF_INFO_TITLE, text.c_str()) != HPDF_OK) {
    return std::unexpected(state->failed("set the PDF title"));
  }
  return PdfDocument(std::move(state));
}

std::expected<void, std::string> PdfDocument::add_jpeg_page(std::span<const std::uint8_t> jpeg,
                                                            float width_mm, float height_mm) {
  const float width = width_mm * kPointsPerMillimetre;
  const float height = height_mm * kPointsPerMillimetre;
  // PDF readers need not show pages outside these sizes, and libharu makes none.
  const auto fits = [](float points) {
    return points >= HPDF_MIN_PAGE_SIZE && points <= HPDF_MAX_PAGE_SIZE;
  };
  if (!fits(width) || !fits(height)) {
    return std::unexpected(fmt::format(
        "a PDF page of {:.2f} x {:.2f} mm is outside the {:.2f} to {:.0f} mm a page side may have",
        width_mm, height_mm, HPDF_MIN_PAGE_SIZE / kPointsPerMillimetre,
        HPDF_MAX_PAGE_SIZE / kPointsPerMillimetre));
  }
  HPDF_Doc doc = state_->doc.get();
  HPDF_Image image =
      HPDF_LoadJpegImageFromMem(doc, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
  if (!image) return std::unexpected(state_->failed("embed the page picture"));
  HPDF_Page page = HPDF_AddPage(doc);
  if (!page) return std::unexpected(state_->failed("add a PDF page"));
  if (HPDF_Page_SetWidth(page, width) != HPDF_OK || HPDF_Page_SetHeight(page, height) != HPDF_OK) {
    return std::unexpected(state_->failed("size the PDF page"));
  }
  if (HPDF_Page_DrawImage(page, image, 0, 0, width, height) != HPDF_OK) {
    return std::unexpected(state_->failed("place the page picture"));
  }
  ++state_->pages;
  return {};
}

std::size_t PdfDocument::page_count() const {
  return state_->pages;
}

std::expected<void, std::string> PdfDocument::write_to(int fd) {
  HPDF_Doc doc = state_->doc.get();
  if (HPDF_SaveToStream(doc) != HPDF_OK) return std::unexpected(state_->failed("build the PDF"));
  std::array<HPDF_BYTE, kWriteBuffer> buffer{};
  for (;;) {
    HPDF_UINT32 size = buffer.size();
    const HPDF_STATUS read = HPDF_ReadFromStream(doc, buffer.data(), &size);
    if (read != HPDF_OK && read != HPDF_STREAM_EOF) {
      return std::unexpected(state_->failed("read the built PDF"));
    }
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, buffer.data() + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
      done += static_cast<std::size_t>(n);
    }
    if (read == HPDF_STREAM_EOF || size == 0) break;
  }
  // The end of the stream is reported like an error; it is none.
  state_->failure.reset();
  HPDF_ResetError(doc);
  return {};
}

}  // namespace tovanel
