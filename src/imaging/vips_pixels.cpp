/*
 * Turns decoded pixels into libvips images and runs savers over them, into a descriptor or into
 * memory. One kind of image reads a finished buffer in place; the other two register a callback,
 * so their pixels are made only while a saver pulls regions. The builders refuse an empty picture
 * and start libvips before they create an image. The images borrow their pixel source, which must
 * therefore live until the save has ended. Failures inside a callback travel through libvips'
 * error buffer and come back as the text of the save that triggered them.
 */
#include "imaging/vips_pixels.hpp"

#include <algorithm>
#include <cstring>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "imaging/vips_runtime.hpp"

namespace tovanel {

// Taking the text also empties the buffer, so this is called once per failure; a second call for
// the same failure would give only the fallback text.
std::string vips_failure(std::string_view step) {
  std::string cause = take_vips_error();
  if (cause.empty()) cause = "the encoder reported an error";
  return std::string(step) + ": " + cause;
}

namespace {

// A sample that is neither one nor two bytes wide is treated as a float.
VipsBandFormat band_format_of(PixelLayout layout) {
  const unsigned sample_bytes = bytes_per_channel(layout);
  return sample_bytes == 1   ? VIPS_FORMAT_UCHAR
         : sample_bytes == 2 ? VIPS_FORMAT_USHORT
                             : VIPS_FORMAT_FLOAT;
}

VipsInterpretation interpretation_of(PixelLayout layout) {
  // One or two channels count as gray, so a second channel beside the gray one does not turn the
  // picture into RGB.
  const bool gray = channel_count(layout) <= 2;
  if (bytes_per_channel(layout) == 2) {
    return gray ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
  }
  return gray ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
}

// Runs during the save, not in picture_image, which only registers it; `a` is the picture pointer
// given there. It has no failure path, so a StripPicture cannot stop a save from here.
int fill_region(VipsRegion* out, void*, void* a, void*, gboolean*) {
  const auto* picture = static_cast<const StripPicture*>(a);
  const VipsRect& rect = out->valid;
  // The region's own line skip is passed as the stride, because its rows may lie further apart
  // than the width of the rectangle asked for.
  picture->fill(static_cast<std::uint32_t>(rect.left), static_cast<std::uint32_t>(rect.top),
                static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height),
                reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, rect.left, rect.top)),
                VIPS_REGION_LSKIP(out));
  return 0;
}

}  // namespace

Result<VipsImagePtr, std::string> picture_image(const StripPicture& picture,
                                                std::string_view format) {
  if (picture.width() == 0 || picture.height() == 0) {
    return std::unexpected(std::string("the image's pixels do not match its size"));
  }
  TRY(ensure_vips_started());
  VipsImagePtr image(vips_image_new());
  const PixelLayout layout = picture.layout();
  vips_image_init_fields(image.get(), static_cast<int>(picture.width()),
                         static_cast<int>(picture.height()),
                         static_cast<int>(channel_count(layout)), band_format_of(layout),
                         VIPS_CODING_NONE, interpretation_of(layout), 1.0, 1.0);
  // No pixel is made here: the callback is only attached. The const_cast is there because libvips
  // takes a plain void pointer; fill_region turns it back into a const one.
  if (vips_image_pipelinev(image.get(), VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
      vips_image_generate(image.get(), nullptr, fill_region, nullptr,
                          const_cast<StripPicture*>(&picture), nullptr) != 0) {
    return std::unexpected(vips_failure("failed to prepare the " + std::string(format) + " image"));
  }
  return image;
}

// Kept on the heap, so the address handed to libvips stays valid when the SequentialPicture that
// owns it is moved.
struct SequentialPicture::Reading {
  RowSource* rows = nullptr;
  std::size_t pixel_bytes = 0;
  std::uint32_t next = 0;  // the first row of the next request
};

namespace {

int fill_from_rows(VipsRegion* out, void*, void* a, void*, gboolean*) {
  auto* reading = static_cast<SequentialPicture::Reading*>(a);
  const VipsRect& rect = out->valid;
  const auto top = static_cast<std::uint32_t>(rect.top);
  const auto end = top + static_cast<std::uint32_t>(rect.height);
  // Asked for again from the top, the rows start over.
  if (top != reading->next && top != 0) {
    // After rows 0 to 15 `next` is 16: a request from 16 or from 0 goes on, one from 32 fails
    // here.
    vips_error("tovanel", "rows asked for out of order");
    return -1;
  }
  // The source gives whole rows, while a region may start further right: from column 10 at 3 bytes
  // a pixel, 30 bytes of each row are skipped.
  const std::size_t skip = static_cast<std::size_t>(rect.left) * reading->pixel_bytes;
  const std::size_t bytes = static_cast<std::size_t>(rect.width) * reading->pixel_bytes;
  // A region may be taller than the source gives at once, so it is filled in pieces of at most
  // kMaxStripRows, the last one shorter.
  for (std::uint32_t y = top; y < end;) {
    const std::uint32_t count = std::min(kMaxStripRows, end - y);
    auto strip = reading->rows->rows(y, count);
    if (!strip) {
      // The reason goes in as an argument, not as the format, so a percent sign in it is kept as
      // text. The -1 then makes the save fail, and vips_failure picks the reason up.
      vips_error("tovanel", "%s", strip.error().c_str());
      return -1;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      std::memcpy(VIPS_REGION_ADDR(out, rect.left, static_cast<int>(y + i)), (*strip)[i] + skip,
                  bytes);
    }
    y += count;
  }
  // Moved on only when the whole region is filled; after a failed read it still names the old row.
  reading->next = end;
  return 0;
}

}  // namespace

Result<SequentialPicture, std::string> SequentialPicture::over(RowSource& rows,
                                                               std::string_view format) {
  const PixelLayout layout = rows.layout();
  // Only one-byte samples are accepted here, unlike in picture_image and wrap_pixels.
  if (rows.width() == 0 || rows.height() == 0 || bytes_per_channel(layout) != 1) {
    return std::unexpected(std::string("the image's pixels do not match its size"));
  }
  TRY(ensure_vips_started());
  SequentialPicture picture;
  picture.reading_ = std::make_unique<Reading>();
  picture.reading_->rows = &rows;
  picture.reading_->pixel_bytes = bytes_per_pixel(layout);
  picture.generated_.reset(vips_image_new());
  vips_image_init_fields(picture.generated_.get(), static_cast<int>(rows.width()),
                         static_cast<int>(rows.height()), static_cast<int>(channel_count(layout)),
                         band_format_of(layout), VIPS_CODING_NONE, interpretation_of(layout), 1.0,
                         1.0);
  VipsImage* sequential = nullptr;
  // The order matters: vips_sequential reads from the generated image, which must have its
  // callback first. Its tile height equals the cap in fill_from_rows, so a tile needs a single
  // call to the row source.
  if (vips_image_pipelinev(picture.generated_.get(), VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
      vips_image_generate(picture.generated_.get(), nullptr, fill_from_rows, nullptr,
                          picture.reading_.get(), nullptr) != 0 ||
      vips_sequential(picture.generated_.get(), &sequential, "tile_height",
                      static_cast<int>(kMaxStripRows), nullptr) != 0) {
    return std::unexpected(vips_failure("failed to prepare the " + std::string(format) + " image"));
  }
  picture.sequential_.reset(sequential);
  return picture;
}

// Defined here and not in the header, because destroying a Reading needs its full type, which only
// this file has.
SequentialPicture::SequentialPicture(SequentialPicture&&) noexcept = default;
SequentialPicture& SequentialPicture::operator=(SequentialPicture&&) noexcept = default;
SequentialPicture::~SequentialPicture() {
  // The images go before the reading they were made through.
  sequential_.reset();
  generated_.reset();
}

Result<VipsImagePtr, std::string> wrap_pixels(const DecodedImage& image, std::string_view format) {
  const PixelLayout layout = image.layout;
  // Widened before multiplying: 40000 x 40000 pixels of 4 bytes are 6,400,000,000 bytes, more than
  // 32 bits hold. The buffer must match exactly; a longer one is refused too.
  const std::uint64_t expected_bytes =
      std::uint64_t{image.width} * image.height * bytes_per_pixel(layout);
  if (image.width == 0 || image.height == 0 || image.pixels.size() != expected_bytes) {
    return std::unexpected(std::string("the image's pixels do not match its size"));
  }
  TRY(ensure_vips_started());

  const int bands = static_cast<int>(channel_count(layout));
  VipsImagePtr pixels(vips_image_new_from_memory(
      image.pixels.data(), image.pixels.size(), static_cast<int>(image.width),
      static_cast<int>(image.height), bands, band_format_of(layout)));
  if (!pixels) {
    return std::unexpected(vips_failure("failed to prepare the " + std::string(format) + " image"));
  }
  // The call that wraps the memory takes no interpretation, so it is set afterwards.
  pixels->Type = interpretation_of(layout);
  return pixels;
}

Result<void, std::string> save_to_descriptor(int fd, std::string_view format,
                                             const std::function<int(VipsTarget*)>& save) {
  VipsTargetPtr target(vips_target_new_to_descriptor(fd));
  if (!target) {
    return std::unexpected(vips_failure("failed to open the " + std::string(format) + " output"));
  }
  // `save` follows libvips' convention of 0 for success. The target is ended only after a
  // successful save, and a failure to end it counts as a failed write, since buffered bytes may go
  // out only then.
  if (save(target.get()) != 0 || vips_target_end(target.get()) != 0) {
    return std::unexpected(vips_failure("failed to write " + std::string(format)));
  }
  return {};
}

Result<std::vector<std::uint8_t>, std::string> save_to_memory(
    std::string_view format, const std::function<int(VipsTarget*)>& save) {
  VipsTargetPtr target(vips_target_new_to_memory());
  if (!target) {
    return std::unexpected(vips_failure("failed to open the " + std::string(format) + " output"));
  }
  if (save(target.get()) != 0 || vips_target_end(target.get()) != 0) {
    return std::unexpected(vips_failure("failed to write " + std::string(format)));
  }
  // An ended memory target holds its bytes in its blob.
  std::size_t size = 0;
  const void* data = target->blob ? vips_blob_get(target->blob, &size) : nullptr;
  const auto* first = static_cast<const std::uint8_t*>(data);
  // Copied, because the blob goes away with the target on return. Without a blob the range is
  // empty and so is the result.
  std::vector<std::uint8_t> out(first, first + (data ? size : 0));
  return out;
}

}  // namespace tovanel
