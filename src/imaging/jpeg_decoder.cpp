#include "imaging/jpeg_decoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/data_reach.hpp"
#include "imaging/libjpeg_errors.hpp"

namespace tovanel {

namespace {

// The stdio buffer the file is read through.
constexpr std::size_t kReadBuffer = 64 * 1024;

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
  DecodedImage image;  // the whole picture; for a strip reader, its strip
  bool colour_managed = false;
  std::uint64_t too_large = 0;  // the peak that was refused, in bytes
  // The bytes after the header, when they cannot hold the picture.
  std::optional<std::uint64_t> short_data;
};

// The file's bytes after what libjpeg has taken of it: the scans and the
// tables between them.
std::uint64_t bytes_after_header(jpeg_decompress_struct* cinfo, std::FILE* file) {
  struct stat st {};
  const off_t at = ::ftello(file);
  if (::fstat(::fileno(file), &st) != 0 || at < 0) return UINT64_MAX;
  const std::uint64_t taken = static_cast<std::uint64_t>(at) - cinfo->src->bytes_in_buffer;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return size > taken ? size - taken : 0;
}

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

using ChooseFn = unsigned (*)(const void*, JDIMENSION, JDIMENSION);

// Reads the header, applies the scale and checks the decode's peak against
// `max_bytes` and the colour space; false when the decode must not go on.
// Runs inside a frame that setjmp returns to.
bool prepare_output(jpeg_decompress_struct* cinfo, std::FILE* file, std::uint64_t max_bytes,
                    unsigned result_copies, ChooseFn choose, const void* chooser, Outcome* out) {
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
  // Huffman-coded data that ends short fails only once the picture is
  // allocated, and arithmetic-coded data is filled in with grey: either way
  // the data must be able to hold the picture before anything is allocated.
  const std::uint64_t data = bytes_after_header(cinfo, file);
  using Wide = unsigned __int128;
  const bool short_of_data = cinfo->arith_code ? data < kJpegArithmeticLeastBytes
                                               : Wide{cinfo->image_width} * cinfo->image_height >
                                                     Wide{data} * kJpegPixelsPerByte;
  if (short_of_data) {
    out->short_data = data;
    return false;
  }
  if (colour_managed) {
    out->colour_managed = true;
    return false;
  }
  out->image.width = cinfo->output_width;
  out->image.height = cinfo->output_height;
  out->image.layout = gray ? PixelLayout::Gray8 : PixelLayout::Rgb8;
  return true;
}

// The only frame that setjmp returns to; it keeps no locals with destructors,
// and everything it changes lives in `out`, outside this frame.
bool run_decompress(jpeg_decompress_struct* cinfo, std::FILE* file, LibjpegErrors* errors,
                    std::uint64_t max_bytes, unsigned result_copies, ChooseFn choose,
                    const void* chooser, Outcome* out) {
  if (setjmp(errors->jump) != 0) return false;
  if (!prepare_output(cinfo, file, max_bytes, result_copies, choose, chooser, out)) return false;
  jpeg_start_decompress(cinfo);
  const std::size_t row_bytes = std::size_t{cinfo->output_width} * cinfo->output_components;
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

// libjpeg's state for one decode, at an address that stays put: libjpeg keeps
// pointers to its parts.
struct JpegDecoding {
  std::unique_ptr<char[]> read_buffer;  // the file's: it goes before its buffer
  std::unique_ptr<std::FILE, FileClose> file;
  LibjpegErrors errors{};
  jpeg_decompress_struct cinfo{};
  jpeg_progress_mgr progress{};
  Outcome outcome;
  std::uint64_t max_bytes = 0;

  JpegDecoding(const JpegDecoding&) = delete;
  JpegDecoding& operator=(const JpegDecoding&) = delete;
  explicit JpegDecoding(std::uint64_t limit) : max_bytes(limit) {
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jump_on_libjpeg_error;
    errors.pub.emit_message = on_message;
    progress.progress_monitor = limit_scans;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
  }
  ~JpegDecoding() { jpeg_destroy_decompress(&cinfo); }

  // Reads from the start of `fd` through a descriptor of its own.
  Result<void, JpegFailure> attach(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
      return std::unexpected(JpegFailure{"cannot rewind the file"});
    }
    // A copy that a program started meanwhile does not inherit.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    file.reset(own >= 0 ? ::fdopen(own, "rb") : nullptr);
    if (!file) {
      if (own >= 0) ::close(own);
      return std::unexpected(JpegFailure{"cannot read the file"});
    }
    // The decoder reads 4 KiB at a time; a larger buffer saves most of the
    // system calls, which cost more than the copies.
    read_buffer = std::make_unique_for_overwrite<char[]>(kReadBuffer);
    std::setvbuf(file.get(), read_buffer.get(), _IOFBF, kReadBuffer);
    jpeg_stdio_src(&cinfo, file.get());
    return {};
  }

  JpegFailure failure() const {
    if (outcome.too_large != 0) {
      return JpegFailure{"the image needs " + std::to_string(outcome.too_large) +
                         " bytes at its peak, more than the limit of " + std::to_string(max_bytes)};
    }
    if (outcome.short_data) {
      return JpegFailure{
          data_too_short(cinfo.image_width, cinfo.image_height, *outcome.short_data)};
    }
    if (outcome.colour_managed) return JpegFailure{"CMYK JPEG", true};
    return JpegFailure{errors.message.data()};
  }
};

namespace {

// The frame setjmp returns to holds no objects with destructors, so the
// chooser travels as a plain pointer and a function.
unsigned ask_chooser(const void* chooser, JDIMENSION width, JDIMENSION height) {
  return (*static_cast<const JpegEighthsChooser*>(chooser))(width, height);
}

bool start_rows(JpegDecoding* d, ChooseFn choose, const void* chooser) {
  if (setjmp(d->errors.jump) != 0) return false;
  if (!prepare_output(&d->cinfo, d->file.get(), d->max_bytes, 1, choose, chooser, &d->outcome)) {
    return false;
  }
  jpeg_start_decompress(&d->cinfo);
  return true;
}

bool read_rows(JpegDecoding* d, JSAMPROW* rows, JDIMENSION count) {
  if (setjmp(d->errors.jump) != 0) return false;
  for (JDIMENSION got = 0; got < count;) {
    const JDIMENSION read = jpeg_read_scanlines(&d->cinfo, rows + got, count - got);
    if (read == 0) {
      std::snprintf(d->errors.message.data(), d->errors.message.size(),
                    "the decoder stopped early");
      return false;
    }
    got += read;
  }
  return true;
}

}  // namespace

Result<DecodedImage, JpegFailure> decode_jpeg_eighths(int fd, std::uint64_t max_bytes,
                                                      unsigned result_copies,
                                                      const JpegEighthsChooser& scale) {
  JpegDecoding decoding(max_bytes);
  TRY(decoding.attach(fd));
  if (!run_decompress(&decoding.cinfo, decoding.file.get(), &decoding.errors, max_bytes,
                      result_copies, scale ? ask_chooser : nullptr, &scale, &decoding.outcome)) {
    return std::unexpected(decoding.failure());
  }
  return std::move(decoding.outcome.image);
}

JpegRowReader::JpegRowReader(std::unique_ptr<JpegDecoding> decoding)
    : decoding_(std::move(decoding)) {}
JpegRowReader::JpegRowReader(JpegRowReader&&) noexcept = default;
JpegRowReader& JpegRowReader::operator=(JpegRowReader&&) noexcept = default;
JpegRowReader::~JpegRowReader() = default;

Result<JpegRowReader, JpegFailure> JpegRowReader::open(int fd, std::uint64_t max_bytes,
                                                       const JpegEighthsChooser& scale) {
  auto decoding = std::make_unique<JpegDecoding>(max_bytes);
  TRY(decoding->attach(fd));
  if (!start_rows(decoding.get(), scale ? ask_chooser : nullptr, &scale)) {
    return std::unexpected(decoding->failure());
  }
  return JpegRowReader(std::move(decoding));
}

std::uint32_t JpegRowReader::width() const {
  return decoding_->cinfo.output_width;
}

std::uint32_t JpegRowReader::height() const {
  return decoding_->cinfo.output_height;
}

PixelLayout JpegRowReader::layout() const {
  return decoding_->outcome.image.layout;
}

std::uint32_t JpegRowReader::rows_read() const {
  return decoding_->cinfo.output_scanline;
}

Result<std::span<const std::uint8_t* const>, JpegFailure> JpegRowReader::read_strip() {
  jpeg_decompress_struct& cinfo = decoding_->cinfo;
  const JDIMENSION count = std::min(kJpegStripRows, cinfo.output_height - cinfo.output_scanline);
  const std::size_t row_bytes = std::size_t{cinfo.output_width} * cinfo.output_components;
  // Made when first asked for: a reader decoding into rows of its own never needs it.
  auto& pixels = decoding_->outcome.image.pixels;
  if (pixels.empty()) pixels.resize(row_bytes * kJpegStripRows);
  auto* strip = reinterpret_cast<JSAMPLE*>(pixels.data());
  for (JDIMENSION i = 0; i < count; ++i) rows_[i] = strip + i * row_bytes;
  if (count > 0 && !read_rows(decoding_.get(), rows_, count)) {
    return std::unexpected(decoding_->failure());
  }
  return std::span<const std::uint8_t* const>(static_cast<const std::uint8_t* const*>(rows_),
                                              count);
}

Result<std::uint32_t, JpegFailure> JpegRowReader::read_strip_into(std::uint8_t* const* rows) {
  jpeg_decompress_struct& cinfo = decoding_->cinfo;
  const JDIMENSION count = std::min(kJpegStripRows, cinfo.output_height - cinfo.output_scanline);
  for (JDIMENSION i = 0; i < count; ++i) rows_[i] = rows[i];
  if (count > 0 && !read_rows(decoding_.get(), rows_, count)) {
    return std::unexpected(decoding_->failure());
  }
  return count;
}

Result<DecodedImage, JpegFailure> decode_jpeg(int fd, std::uint64_t max_bytes,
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
