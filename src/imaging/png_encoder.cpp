/*
 * Saves pictures as PNG through libvips, or through the stored writer where speed counts. Each
 * function first gets a libvips image from its kind of source, be it decoded pixels, a strip
 * picture or a row source, and then runs vips_pngsave_target inside a save helper that supplies
 * the target. TRY hands a failure of the first step straight back, so nothing is encoded after it.
 * The nullptr that closes each save call ends libvips's variable option list and must stay last.
 */
#include "imaging/png_encoder.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "common/utf8_text.hpp"
#include "imaging/stored_png.hpp"
#include "imaging/vips_pixels.hpp"

namespace tovanel {

namespace {

Result<VipsImagePtr, std::string> png_pixels(const DecodedImage& image) {
  if (image.layout == PixelLayout::Rgb32F || image.layout == PixelLayout::Rgba32F) {
    return std::unexpected(std::string("PNG cannot hold floating-point samples"));
  }
  return wrap_pixels(image, "PNG");
}

}  // namespace

Result<void, std::string> write_png(const DecodedImage& image, int fd) {
  auto pixels = TRY(png_pixels(image));
  return save_to_descriptor(fd, "PNG", [&](VipsTarget* target) {
    return vips_pngsave_target(pixels.get(), target, nullptr);
  });
}

Result<void, std::string> write_png_quickly(const DecodedImage& image, int fd) {
  // Layouts the stored writer takes bypass libvips. The rest, floating-point ones included, go on
  // to png_pixels, which refuses those.
  if (stored_png_takes(image)) return write_stored_png(image, fd);
  auto pixels = TRY(png_pixels(image));
  return save_to_descriptor(fd, "PNG", [&](VipsTarget* target) {
    return vips_pngsave_target(pixels.get(), target, "compression", 0, "filter",
                               VIPS_FOREIGN_PNG_FILTER_NONE, nullptr);
  });
}

Result<void, std::string> write_png(const StripPicture& picture, int fd) {
  // Four bytes per channel means floating-point samples here; the check comes before any image is
  // built.
  if (bytes_per_channel(picture.layout()) == 4) {
    return std::unexpected(std::string("PNG cannot hold floating-point samples"));
  }
  auto pixels = TRY(picture_image(picture, "PNG"));
  return save_to_descriptor(fd, "PNG", [&](VipsTarget* target) {
    return vips_pngsave_target(pixels.get(), target, nullptr);
  });
}

Result<void, std::string> write_png(RowSource& rows, int fd) {
  auto picture = TRY(SequentialPicture::over(rows, "PNG"));
  // picture owns what the encoder reads from, so it must outlive the save; rows are pulled while
  // the save runs.
  return save_to_descriptor(fd, "PNG", [&](VipsTarget* target) {
    return vips_pngsave_target(picture.image(), target, nullptr);
  });
}

Result<std::vector<std::uint8_t>, std::string> encode_png(const DecodedImage& image) {
  auto pixels = TRY(png_pixels(image));
  return save_to_memory("PNG", [&](VipsTarget* target) {
    return vips_pngsave_target(pixels.get(), target, nullptr);
  });
}

Result<void, std::string> write_png_file(const DecodedImage& image,
                                         const std::filesystem::path& path) {
  // An existing file is emptied at this point, before the picture is known to be encodable, so a
  // failed write leaves an empty or partial file at the path.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(utf8_lossy(path.native()) + ": " + std::strerror(errno));
  if (auto written = write_png(image, fd.get()); !written) return written;
  // Some write errors only show up at close, so its result is checked. release gives up ownership
  // first, which keeps fd's destructor from closing the same descriptor again.
  if (::close(fd.release()) != 0) {
    return std::unexpected(utf8_lossy(path.native()) + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace tovanel
