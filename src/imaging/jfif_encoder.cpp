/*
 * Encodes rows of 8-bit RGB or RGBA as a JPEG with libjpeg and writes the bytes to a descriptor as
 * its buffer fills. write_jfif_jpeg sets up the error handler, the compressor and the destination,
 * then run_compress pulls strips from the row source and feeds them in. Errors inside libjpeg or
 * the destination long-jump back to run_compress, which returns false. Whatever owns memory
 * therefore lives in the caller's frame or in fetch_rows, where no jump skips its destructor.
 */
#include "imaging/jfif_encoder.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/write_all.hpp"
#include "imaging/libjpeg_errors.hpp"

namespace tovanel {

namespace {

// libjpeg's output: a buffer emptied into the descriptor, counting what goes
// out. Passing the budget or a failed write ends the encode through the
// error jump.
struct DescriptorDestination {
  // Has to stay the first member: libjpeg holds only a pointer to this part, and `of` casts it
  // back to the whole struct.
  jpeg_destination_mgr pub;
  LibjpegErrors* errors = nullptr;
  int fd = -1;
  std::size_t budget = 0;
  std::size_t written = 0;
  bool over_budget = false;
  std::vector<JOCTET> buffer;

  static DescriptorDestination* of(j_compress_ptr cinfo) {
    return reinterpret_cast<DescriptorDestination*>(cinfo->dest);
  }

  static void start(j_compress_ptr cinfo) {
    DescriptorDestination* self = of(cinfo);
    self->pub.next_output_byte = self->buffer.data();
    self->pub.free_in_buffer = self->buffer.size();
  }

  [[noreturn]] void fail(const char* message) {
    std::snprintf(errors->message.data(), errors->message.size(), "%s", message);
    std::longjmp(errors->jump, 1);
  }

  void send(std::size_t count) {
    // `written` never passes `budget`, so the subtraction cannot wrap, while adding `count` to
    // `written` could. With a budget of 10000 and a buffer of 8192, the first send leaves 1808; a
    // last send of 2000 then jumps, and the file keeps 8192 bytes.
    if (count > budget - written) {
      over_budget = true;
      std::longjmp(errors->jump, 1);
    }
    if (!write_all(fd, std::span<const std::uint8_t>(buffer.data(), count))) {
      fail("cannot write the file");
    }
    written += count;
  }

  static boolean empty(j_compress_ptr cinfo) {
    DescriptorDestination* self = of(cinfo);
    // The whole buffer goes out whatever free_in_buffer says, since libjpeg does not keep that
    // count current when it calls this.
    self->send(self->buffer.size());
    start(cinfo);
    return TRUE;
  }

  static void finish(j_compress_ptr cinfo) {
    DescriptorDestination* self = of(cinfo);
    // Sends the filled part only: 8192 bytes with 8000 free gives 192.
    self->send(self->buffer.size() - self->pub.free_in_buffer);
  }
};

// The rows of a strip, or null with the source's reason in `errors`. The
// source's answer lives and dies here, outside the frame setjmp returns to.
JSAMPARRAY fetch_rows(RowSource* source, JDIMENSION first, JDIMENSION count,
                      LibjpegErrors* errors) {
  auto strip = source->rows(first, count);
  if (!strip) {
    std::snprintf(errors->message.data(), errors->message.size(), "%s", strip.error().c_str());
    return nullptr;
  }
  // libjpeg only reads the rows, whatever its signature says.
  return const_cast<JSAMPARRAY>(*strip);
}

// The only frame that setjmp returns to; it keeps no locals with destructors.
bool run_compress(jpeg_compress_struct* cinfo, LibjpegErrors* errors, RowSource* source,
                  const JfifSettings* settings) {
  if (setjmp(errors->jump) != 0) return false;
  const bool rgba = source->layout() == PixelLayout::Rgba8;
  cinfo->image_width = source->width();
  cinfo->image_height = source->height();
  cinfo->input_components = rgba ? 4 : 3;
  cinfo->in_color_space = rgba ? JCS_EXT_RGBX : JCS_RGB;
  // Needs the input colour space set above, from which it picks the JPEG's own. It also resets
  // density and sampling, so those are set after it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, settings->quality, TRUE);
  cinfo->optimize_coding = FALSE;
  cinfo->write_JFIF_header = TRUE;
  if (settings->dots_per_inch > 0) {
    cinfo->density_unit = 1;  // dots per inch
    cinfo->X_density = settings->dots_per_inch;
    cinfo->Y_density = settings->dots_per_inch;
  }
  // The factors are relative to the largest: with luma at 2 and the others at 1, a 100 x 60
  // picture keeps 50 x 30 colour samples.
  const int luma = settings->chroma == JpegChroma::Half420 ? 2 : 1;
  for (int i = 0; i < cinfo->num_components; ++i) {
    cinfo->comp_info[i].h_samp_factor = i == 0 ? luma : 1;
    cinfo->comp_info[i].v_samp_factor = i == 0 ? luma : 1;
  }
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    const JDIMENSION count = std::min(kMaxStripRows, cinfo->image_height - cinfo->next_scanline);
    JSAMPARRAY rows = fetch_rows(source, cinfo->next_scanline, count, errors);
    if (rows == nullptr) return false;
    for (JDIMENSION done = 0; done < count;) {
      done += jpeg_write_scanlines(cinfo, rows + done, count - done);
    }
  }
  // Flushes the last partial buffer through `finish`, so a failed write or a passed budget can
  // still jump from here.
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

Result<JfifWritten, std::string> write_jfif_jpeg(RowSource& rows, const JfifSettings& settings,
                                                 int fd) {
  const bool usable = rows.layout() == PixelLayout::Rgb8 || rows.layout() == PixelLayout::Rgba8;
  if (!usable || rows.width() == 0 || rows.height() == 0) {
    return std::unexpected(std::string("JPEG is written from 8-bit RGB pixels only"));
  }
  LibjpegErrors errors{};
  jpeg_compress_struct cinfo{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jump_on_libjpeg_error;
  // Clears the struct except for `err`, so the error handler is set before this call and `dest`
  // after it.
  jpeg_create_compress(&cinfo);
  DescriptorDestination destination;
  destination.pub.init_destination = DescriptorDestination::start;
  destination.pub.empty_output_buffer = DescriptorDestination::empty;
  destination.pub.term_destination = DescriptorDestination::finish;
  destination.errors = &errors;
  destination.fd = fd;
  destination.budget = settings.budget;
  // The floor keeps a setting of 0 from giving libjpeg a buffer with no room for its first byte.
  destination.buffer.resize(std::max<std::size_t>(settings.buffer, 1024));
  cinfo.dest = &destination.pub;
  const bool written = run_compress(&cinfo, &errors, &rows, &settings);
  jpeg_destroy_compress(&cinfo);
  // Tested before `written`, because passing the budget also makes run_compress return false, but
  // leaves no message and counts as a result.
  if (destination.over_budget) return JfifWritten{destination.written, true};
  if (!written) return std::unexpected(std::string(errors.message.data()));
  return JfifWritten{destination.written, false};
}

Result<void, std::string> write_jfif_jpeg(const DecodedImage& rgb8, int quality, int fd) {
  return write_jfif_jpeg(rgb8, JfifSettings{quality}, fd);
}

Result<void, std::string> write_jfif_jpeg(const DecodedImage& rgb8, const JfifSettings& settings,
                                          int fd) {
  // The size must match exactly, as the rows are read straight from this buffer: 640 x 480 needs
  // 921600 bytes. Starting from size_t keeps the product from wrapping at 32 bits.
  if (rgb8.layout != PixelLayout::Rgb8 ||
      rgb8.pixels.size() != std::size_t{rgb8.width} * rgb8.height * 3) {
    return std::unexpected(std::string("JPEG is written from 8-bit RGB pixels only"));
  }
  ImageRows rows(rgb8);
  TRY(write_jfif_jpeg(rows, settings, fd));
  return {};
}

}  // namespace tovanel
