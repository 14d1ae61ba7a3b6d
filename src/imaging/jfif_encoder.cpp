#include "imaging/jfif_encoder.hpp"

#include <unistd.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "imaging/libjpeg_errors.hpp"

namespace tovanel {

namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

constexpr std::size_t kWriteBuffer = 8192;

// The only frame that setjmp returns to; it keeps no locals with destructors.
bool run_compress(jpeg_compress_struct* cinfo, LibjpegErrors* errors, const DecodedImage* image,
                  int quality, std::FILE* file) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_stdio_dest(cinfo, file);
  cinfo->image_width = image->width;
  cinfo->image_height = image->height;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  cinfo->optimize_coding = FALSE;
  cinfo->write_JFIF_header = TRUE;
  for (int i = 0; i < cinfo->num_components; ++i) {
    cinfo->comp_info[i].h_samp_factor = 1;
    cinfo->comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(cinfo, TRUE);
  const std::size_t row_bytes = std::size_t{image->width} * 3;
  const auto* base = reinterpret_cast<const JSAMPLE*>(image->pixels.data());
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(base + cinfo->next_scanline * row_bytes);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

std::expected<void, std::string> write_jfif_jpeg(const DecodedImage& rgb8, int quality, int fd) {
  if (rgb8.layout != PixelLayout::Rgb8 || rgb8.width == 0 || rgb8.height == 0) {
    return std::unexpected(std::string("JPEG is written from 8-bit RGB pixels only"));
  }
  const int own = ::dup(fd);
  std::unique_ptr<std::FILE, FileClose> file(own >= 0 ? ::fdopen(own, "wb") : nullptr);
  if (!file) {
    if (own >= 0) ::close(own);
    return std::unexpected(std::string("cannot write the file"));
  }
  std::setvbuf(file.get(), nullptr, _IOFBF, kWriteBuffer);
  LibjpegErrors errors{};
  jpeg_compress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jump_on_libjpeg_error;
  jpeg_create_compress(&cinfo);
  const bool written = run_compress(&cinfo, &errors, &rgb8, quality, file.get());
  jpeg_destroy_compress(&cinfo);
  if (!written) return std::unexpected(std::string(errors.message.data()));
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
    return std::unexpected(std::string("cannot write the file"));
  }
  return {};
}

}  // namespace tovanel
