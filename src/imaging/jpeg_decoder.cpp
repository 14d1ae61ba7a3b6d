#include "imaging/jpeg_decoder.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imaging/libjpeg_errors.hpp"

namespace tovanel {

namespace {

// Data missing from the file would otherwise be filled in grey and the
// decode reported as a success. Bytes before a marker that belong to no
// segment are tolerated: real cameras write them.
void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) jump_on_libjpeg_error(cinfo);
}

// libjpeg calls this at least once per scan while it takes the input in.
void limit_scans(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxJpegScans) return;
  auto* errors = reinterpret_cast<LibjpegErrors*>(cinfo->err);
  std::snprintf(errors->message.data(), errors->message.size(), "the image has more than %d scans",
                kMaxJpegScans);
  std::longjmp(errors->jump, 1);
}

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// What the decoding step reports besides libjpeg's own errors.
struct Outcome {
  DecodedImage image;
  bool colour_managed = false;
  std::uint64_t too_large = 0;  // the peak that was refused, in bytes
};

// A file of several scans is gathered whole as DCT coefficients, one block of
// 64 two-byte values per 8 x 8 samples of each component, before any pixel
// comes out; a single-scan file needs a few rows of blocks only.
std::uint64_t coefficient_bytes(jpeg_decompress_struct* cinfo) {
  if (!jpeg_has_multiple_scans(cinfo)) return 0;
  std::uint64_t total = 0;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& c = cinfo->comp_info[i];
    const auto round_up = [](std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; };
    total += round_up(c.width_in_blocks, c.h_samp_factor) *
             round_up(c.height_in_blocks, c.v_samp_factor) * sizeof(JBLOCK);
  }
  return total;
}

// The only frame that setjmp returns to; it keeps no locals with destructors,
// and everything it changes lives in `out`, outside this frame.
bool run_decompress(jpeg_decompress_struct* cinfo, LibjpegErrors* errors, std::uint64_t max_bytes,
                    unsigned result_copies, unsigned (*choose)(const void*, JDIMENSION, JDIMENSION),
                    const void* chooser, Outcome* out) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_read_header(cinfo, TRUE);
  if (choose != nullptr) {
    const unsigned eighths = choose(chooser, cinfo->image_width, cinfo->image_height);
    if (eighths >= 1 && eighths < 8) {
      cinfo->scale_num = eighths;
      cinfo->scale_denom = 8;
    }
  }
  const bool colour_managed =
      cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  const bool gray = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  cinfo->out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_calc_output_dimensions(cinfo);
  // Colour-managed photos come out as RGB too.
  const std::uint64_t row_bytes = std::uint64_t{cinfo->output_width} * (gray ? 1 : 3);
  const std::uint64_t result_bytes = row_bytes * cinfo->output_height;
  const std::uint64_t turned_bytes = result_bytes * (std::max(result_copies, 1u) - 1);
  // Checked on the header, before anything large is allocated.
  const std::uint64_t peak = result_bytes + std::max(coefficient_bytes(cinfo), turned_bytes);
  if (peak > max_bytes) {
    out->too_large = peak;
    return false;
  }
  if (colour_managed) {
    out->colour_managed = true;
    return false;
  }
  jpeg_start_decompress(cinfo);
  out->image.width = cinfo->output_width;
  out->image.height = cinfo->output_height;
  out->image.layout = gray ? PixelLayout::Gray8 : PixelLayout::Rgb8;
  out->image.pixels.resize(result_bytes);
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

std::expected<DecodedImage, JpegFailure> decode_jpeg_eighths(int fd, std::uint64_t max_bytes,
                                                             unsigned result_copies,
                                                             const JpegEighthsChooser& scale) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::unexpected(JpegFailure{"cannot rewind the file"});
  const int own = ::dup(fd);
  std::unique_ptr<std::FILE, FileClose> file(own >= 0 ? ::fdopen(own, "rb") : nullptr);
  if (!file) {
    if (own >= 0) ::close(own);
    return std::unexpected(JpegFailure{"cannot read the file"});
  }
  LibjpegErrors errors{};
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jump_on_libjpeg_error;
  errors.pub.emit_message = on_message;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limit_scans;
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  jpeg_stdio_src(&cinfo, file.get());
  Outcome outcome;
  // The frame setjmp returns to holds no objects with destructors, so the
  // chooser travels as a plain pointer and a function.
  const auto ask = [](const void* chooser, JDIMENSION width, JDIMENSION height) {
    return (*static_cast<const JpegEighthsChooser*>(chooser))(width, height);
  };
  const bool decoded = run_decompress(&cinfo, &errors, max_bytes, result_copies,
                                      scale ? +ask : nullptr, &scale, &outcome);
  jpeg_destroy_decompress(&cinfo);
  if (decoded) return std::move(outcome.image);
  if (outcome.too_large != 0) {
    return std::unexpected(JpegFailure{"the image needs " + std::to_string(outcome.too_large) +
                                       " bytes at its peak, more than the limit of " +
                                       std::to_string(max_bytes)});
  }
  if (outcome.colour_managed) return std::unexpected(JpegFailure{"CMYK JPEG", true});
  return std::unexpected(JpegFailure{errors.message.data()});
}

std::expected<DecodedImage, JpegFailure> decode_jpeg(int fd, std::uint64_t max_bytes,
                                                     unsigned result_copies,
                                                     const JpegScaleChooser& scale) {
  if (!scale) return decode_jpeg_eighths(fd, max_bytes, result_copies, {});
  return decode_jpeg_eighths(
      fd, max_bytes, result_copies, [&](std::uint32_t width, std::uint32_t height) {
        const unsigned denominator = scale(width, height);
        const bool known = denominator == 2 || denominator == 4 || denominator == 8;
        return known ? 8 / denominator : 8u;
      });
}

}  // namespace tovanel
