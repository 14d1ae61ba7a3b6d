#pragma once
// Decoded pixels handed to libvips savers, and the savers' outputs.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/row_source.hpp"
#include "imaging/vips_handles.hpp"

namespace tovanel {

using VipsTargetPtr = std::unique_ptr<VipsTarget, GObjectUnref>;

// "`step`: " + the libvips error text gathered so far, or a stand-in when
// libvips left none.
std::string vips_failure(std::string_view step);

// A libvips image over `image`'s pixels, not copied, so it must not outlive
// `image`; its interpretation is B_W or sRGB for 8-bit and floating-point
// samples, GREY16 or RGB16 for 16-bit ones, which is what the savers pick
// their depth from. Starts libvips first. `format` names the encoder in the
// failure texts.
Result<VipsImagePtr, std::string> wrap_pixels(const DecodedImage& image, std::string_view format);

// A picture whose pixels are made a region at a time as a libvips saver asks
// for them, so that the picture it stands for is never held whole.
class StripPicture {
 public:
  virtual ~StripPicture() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  virtual PixelLayout layout() const = 0;
  // Columns [left, left + width) of rows [top, top + height) into `out`, rows
  // `stride` bytes apart. Called from several threads at once.
  virtual void fill(std::uint32_t left, std::uint32_t top, std::uint32_t width,
                    std::uint32_t height, std::uint8_t* out, std::size_t stride) const = 0;
};

// A libvips image over `picture`, which must outlive it; interpreted as
// wrap_pixels says.
Result<VipsImagePtr, std::string> picture_image(const StripPicture& picture,
                                                std::string_view format);

// A libvips image over `rows` (8-bit), made as a saver reads it: libvips
// hands the saver's requests on one at a time from the top (its sequential
// access), so the rows are read once, in order, a strip at a time, and the
// picture is never held whole. `rows` must outlive the picture; a failure of
// the rows fails the save with their reason.
class SequentialPicture {
 public:
  static Result<SequentialPicture, std::string> over(RowSource& rows, std::string_view format);
  SequentialPicture(SequentialPicture&&) noexcept;
  SequentialPicture& operator=(SequentialPicture&&) noexcept;
  ~SequentialPicture();

  VipsImage* image() const { return sequential_.get(); }

  struct Reading;

 private:
  SequentialPicture() = default;
  // Declared first, so it outlives the images that read through it.
  std::unique_ptr<Reading> reading_;
  VipsImagePtr generated_;
  VipsImagePtr sequential_;
};

// Runs `save` into a target on the open file `fd` (left open) and ends it.
Result<void, std::string> save_to_descriptor(int fd, std::string_view format,
                                             const std::function<int(VipsTarget*)>& save);

// Runs `save` into memory and returns the bytes.
Result<std::vector<std::uint8_t>, std::string> save_to_memory(
    std::string_view format, const std::function<int(VipsTarget*)>& save);

}  // namespace tovanel
