/*
 * Saves pictures as JPEG, TIFF or lossless WebP by giving libvips an image and a target to write
 * to. The public functions turn their input, be it a whole image, a strip picture or a row source,
 * into a libvips image and pass it to a helper that fixes the format's options. The save itself
 * runs in a callback under save_to_descriptor or save_to_memory. libvips computes pixels on
 * demand, so the local that holds the image has to outlive that call.
 */
#include "imaging/image_encoders.hpp"

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/vips_pixels.hpp"

namespace tovanel {

namespace {

Result<VipsImagePtr, std::string> jpeg_pixels(const DecodedImage& image) {
  if (image.layout != PixelLayout::Rgb8 && image.layout != PixelLayout::Rgba8) {
    return std::unexpected(std::string("JPEG is written from 8-bit RGB pixels only"));
  }
  auto wrapped = wrap_pixels(image, "JPEG");
  // A failed wrap and plain RGB both leave here unchanged; only RGBA goes on to lose its fourth
  // band.
  if (!wrapped || image.layout == PixelLayout::Rgb8) return wrapped;
  // The colour bands read in place as the encoder goes: no RGB copy first.
  VipsImage* colour = nullptr;
  // Takes 3 bands from band 0, so R, G, B, A becomes R, G, B. The new image keeps its own
  // reference to its input, which is why `wrapped` may be released on return.
  if (vips_extract_band(wrapped->get(), &colour, 0, "n", 3, nullptr) != 0) {
    return std::unexpected(vips_failure("JPEG colour bands"));
  }
  return VipsImagePtr(colour);
}

// The subsampling mode is given outright because libvips' automatic mode depends on the quality.
// Only encode_jpeg passes a chroma; the descriptor path keeps Full.
int save_jpeg(VipsImage* pixels, VipsTarget* target, int quality,
              JpegChroma chroma = JpegChroma::Full) {
  // jpeg_set_quality with baseline tables; no progressive scans, no
  // optimised Huffman tables (both left at their defaults: off).
  return vips_jpegsave_target(
      pixels, target, "Q", quality, "subsample_mode",
      chroma == JpegChroma::Half420 ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF,
      "strip", TRUE, nullptr);
}

Result<void, std::string> jpeg_to(VipsImage* pixels, int quality, int fd) {
  return save_to_descriptor(fd, "JPEG",
                            [&](VipsTarget* target) { return save_jpeg(pixels, target, quality); });
}

Result<void, std::string> tiff_to(VipsImage* pixels, int fd) {
  return save_to_descriptor(fd, "TIFF", [&](VipsTarget* target) {
    return vips_tiffsave_target(pixels, target, "compression",
                                VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE, "strip", TRUE, nullptr);
  });
}

Result<void, std::string> webp_to(VipsImage* pixels, int fd) {
  return save_to_descriptor(fd, "WebP", [&](VipsTarget* target) {
    return vips_webpsave_target(pixels, target, "lossless", TRUE, "strip", TRUE, nullptr);
  });
}

}  // namespace

Result<void, std::string> write_jpeg(const StripPicture& rgb8, int quality, int fd) {
  // Unlike jpeg_pixels, this path has no band extraction, so Rgba8 is refused as well.
  if (rgb8.layout() != PixelLayout::Rgb8) {
    return std::unexpected(std::string("JPEG is written from 8-bit RGB pixels only"));
  }
  auto pixels = TRY(picture_image(rgb8, "JPEG"));
  return jpeg_to(pixels.get(), quality, fd);
}

Result<void, std::string> write_tiff(const StripPicture& picture, int fd) {
  auto pixels = TRY(picture_image(picture, "TIFF"));
  return tiff_to(pixels.get(), fd);
}

Result<void, std::string> write_tiff(RowSource& rows, int fd) {
  auto picture = TRY(SequentialPicture::over(rows, "TIFF"));
  return tiff_to(picture.image(), fd);
}

Result<void, std::string> write_webp_lossless(const StripPicture& picture8, int fd) {
  // WebP stores 8 bits a channel, so 16-bit samples, at 2 bytes each, could not be kept
  // losslessly.
  if (bytes_per_channel(picture8.layout()) != 1) {
    return std::unexpected(std::string("WebP is written from 8-bit pixels only"));
  }
  auto pixels = TRY(picture_image(picture8, "WebP"));
  return webp_to(pixels.get(), fd);
}

Result<void, std::string> write_jpeg(const DecodedImage& rgb8, int quality, int fd) {
  auto pixels = TRY(jpeg_pixels(rgb8));
  return jpeg_to(pixels.get(), quality, fd);
}

Result<std::vector<std::uint8_t>, std::string> encode_jpeg(const DecodedImage& rgb8, int quality,
                                                           JpegChroma chroma) {
  auto pixels = TRY(jpeg_pixels(rgb8));
  return save_to_memory(
      "JPEG", [&](VipsTarget* target) { return save_jpeg(pixels.get(), target, quality, chroma); });
}

Result<void, std::string> write_tiff(const DecodedImage& image, int fd) {
  auto pixels = TRY(wrap_pixels(image, "TIFF"));
  return tiff_to(pixels.get(), fd);
}

Result<void, std::string> write_webp_lossless(const DecodedImage& image8, int fd) {
  if (bytes_per_channel(image8.layout) != 1) {
    return std::unexpected(std::string("WebP is written from 8-bit pixels only"));
  }
  auto pixels = TRY(wrap_pixels(image8, "WebP"));
  return webp_to(pixels.get(), fd);
}

}  // namespace tovanel
