#include "imaging/jpeg_decoder.hpp"

#include <unistd.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace tovanel {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  std::array<char, JMSG_LENGTH_MAX> message;
};

[[noreturn]] void fail_decode(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  errors->pub.format_message(cinfo, errors->message.data());
  std::longjmp(errors->jump, 1);
}

// A truncated file would otherwise decode with its missing rows filled in grey.
void on_message(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) fail_decode(cinfo);
}

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What the decoding step reports besides libjpeg's own errors.
struct Outcome {
  DecodedImage image;
  bool colour_managed = false;
  bool too_large = false;
};

// The only frame that setjmp returns to; it keeps no locals with destructors,
// and everything it changes lives in `out`, outside this frame.
bool run_decompress(jpeg_decompress_struct* cinfo, ErrorManager* errors, std::uint64_t max_bytes,
                    Outcome* out) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    out->colour_managed = true;
    return false;
  }
  const bool gray = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  cinfo->out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_calc_output_dimensions(cinfo);
  const std::uint64_t row_bytes = std::uint64_t{cinfo->output_width} * (gray ? 1 : 3);
  // Checked on the header, before any pixel is decoded.
  if (row_bytes * cinfo->output_height > max_bytes) {
    out->too_large = true;
    return false;
  }
  jpeg_start_decompress(cinfo);
  out->image.width = cinfo->output_width;
  out->image.height = cinfo->output_height;
  out->image.layout = gray ? PixelLayout::Gray8 : PixelLayout::Rgb8;
  out->image.pixels.resize(row_bytes * cinfo->output_height);
  auto* base = reinterpret_cast<JSAMPLE*>(out->image.pixels.data());
  constexpr unsigned kRowsPerCall = 16;
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->output_scanline < cinfo->output_height) {
    const unsigned count = std::min(kRowsPerCall, cinfo->output_height - cinfo->output_scanline);
    for (unsigned i = 0; i < count; ++i) {
      rows[i] = base + (cinfo->output_scanline + i) * row_bytes;
    }
    jpeg_read_scanlines(cinfo, rows, count);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

std::expected<DecodedImage, JpegFailure> decode_jpeg(int fd, std::uint64_t max_bytes) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::unexpected(JpegFailure{"cannot rewind the file"});
  const int own = ::dup(fd);
  std::unique_ptr<std::FILE, FileClose> file(own >= 0 ? ::fdopen(own, "rb") : nullptr);
  if (!file) {
    if (own >= 0) ::close(own);
    return std::unexpected(JpegFailure{"cannot read the file"});
  }
  ErrorManager errors{};
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = fail_decode;
  errors.pub.emit_message = on_message;
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  Outcome outcome;
  const bool decoded = run_decompress(&cinfo, &errors, max_bytes, &outcome);
  jpeg_destroy_decompress(&cinfo);
  if (decoded) return std::move(outcome.image);
  if (outcome.colour_managed) return std::unexpected(JpegFailure{"CMYK JPEG", true});
  if (outcome.too_large) {
    return std::unexpected(JpegFailure{"the image needs more than the limit of " +
                                       std::to_string(max_bytes) + " bytes"});
  }
  return std::unexpected(JpegFailure{errors.message.data()});
}

}  // namespace tovanel
