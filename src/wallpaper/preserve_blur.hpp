#pragma once
// The wallpaper render: the photo, scaled to fit, over a blurred and tinted
// copy of itself at the monitor's exact size.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/row_source.hpp"
#include "imaging/scaled_decode.hpp"

namespace tovanel {

// Blur strength by the larger monitor side: 22, 28 from 2560, 36 from 3840.
std::uint32_t blur_sigma_for(std::uint32_t width, std::uint32_t height);

// An outside program that makes the tinted, blurred W x H background from the
// photo's file; an empty function or its error means the in-process one serves.
using BackgroundTool = std::function<Result<DecodedImage, DecodeError>(
    const std::filesystem::path& source, std::uint32_t width, std::uint32_t height,
    std::uint32_t sigma)>;

// The photo covering 960 x 540 (Triangle), blurred, stretched to W x H
// (Catmull-Rom, 0 counting as 1) and tinted. The working image is made and
// blurred at a quarter of that size, with sigma quartered too, and stretched
// once. Never fails: an empty photo gives a plain tinted black picture.
DecodedImage render_blur_background(const DecodedImage& photo, std::uint32_t width,
                                    std::uint32_t height);

// Where a picture of `width` x `height` lands when fitted within the target.
struct FitPlacement {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t left = 0;
  std::uint32_t top = 0;
};
FitPlacement contain_placement(std::uint32_t width, std::uint32_t height,
                               std::uint32_t target_width, std::uint32_t target_height);

// The background from `tool` when it succeeds, else in process.
DecodedImage render_background(const DecodedImage& photo, const std::filesystem::path& source,
                               std::uint32_t width, std::uint32_t height,
                               const BackgroundTool& tool);

// A preserve-blur render kept as its parts: the fitted photo, and around and
// under it the blurred fill (or the tool's background). Its rows, RGBA, are
// put together a strip at a time as they are asked for, so the render is
// never held whole as one picture.
class PreserveBlurRender final : public RowSource {
 public:
  struct Parts;
  explicit PreserveBlurRender(std::unique_ptr<Parts> parts);
  PreserveBlurRender(PreserveBlurRender&&) noexcept;
  PreserveBlurRender& operator=(PreserveBlurRender&&) noexcept;
  ~PreserveBlurRender() override;

  std::uint32_t width() const override;
  std::uint32_t height() const override;
  PixelLayout layout() const override { return PixelLayout::Rgba8; }
  Strip rows(std::uint32_t first, std::uint32_t count) override;

 private:
  std::unique_ptr<Parts> parts_;
};

// The photo fitted (Lanczos3) and centred over the background. Never fails.
DecodedImage render_preserve_blur(const DecodedImage& photo, const std::filesystem::path& source,
                                  std::uint32_t width, std::uint32_t height,
                                  const BackgroundTool& tool);

// render_preserve_blur of the photo in `source` (0 counting as 1), decoded no
// larger than preserve_blur_decode_size asks. A JPEG upright as stored is
// decoded a strip at a time straight into the fitted photo and the blur's
// working image; other files decode whole first, a HEIC or HEIF file on up to
// `decode_threads` threads (decode_image_file_on). Only the decode can fail.
Result<PreserveBlurRender, DecodeError> render_preserve_blur_file(
    const std::filesystem::path& source, std::uint32_t width, std::uint32_t height,
    const BackgroundTool& tool, unsigned decode_threads = 0);

// The least upright size a picture of `full` may be decoded at for the render
// at `width` x `height`: its fitted size, and the cover of the background's
// 960 x 540 working image.
PixelSize preserve_blur_decode_size(PixelSize full, std::uint32_t width, std::uint32_t height);

}  // namespace tovanel
