#pragma once
// The wallpaper render: the photo, scaled to fit, over a blurred and tinted
// copy of itself at the monitor's exact size.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>

#include "imaging/decoded_image.hpp"
#include "imaging/scaled_decode.hpp"

namespace tovanel {

// Blur strength by the larger monitor side: 22, 28 from 2560, 36 from 3840.
std::uint32_t blur_sigma_for(std::uint32_t width, std::uint32_t height);

// An outside program that makes the tinted, blurred W x H background from the
// photo's file; an empty function or its error means the in-process one serves.
using BackgroundTool = std::function<std::expected<DecodedImage, DecodeError>(
    const std::filesystem::path& source, std::uint32_t width, std::uint32_t height,
    std::uint32_t sigma)>;

// The photo covering 960 x 540 (Triangle), blurred, stretched to W x H
// (Catmull-Rom, 0 counting as 1) and tinted. Never fails: should libvips
// fail, a plain tinted black picture of that size stands in.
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

// The photo fitted (Lanczos3) and centred over the background. Never fails.
DecodedImage render_preserve_blur(const DecodedImage& photo, const std::filesystem::path& source,
                                  std::uint32_t width, std::uint32_t height,
                                  const BackgroundTool& tool);

// As render_preserve_blur for a photo decoded reduced from a picture of
// `full`: the fit is placed by the full size, so the render is the same size
// and place as that of the whole picture.
DecodedImage render_preserve_blur_reduced(const DecodedImage& photo, PixelSize full,
                                          const std::filesystem::path& source, std::uint32_t width,
                                          std::uint32_t height, const BackgroundTool& tool);

// The least upright size a picture of `full` may be decoded at for the render
// at `width` x `height`: its fitted size, and the cover of the background's
// 960 x 540 working image.
PixelSize preserve_blur_decode_size(PixelSize full, std::uint32_t width, std::uint32_t height);

}  // namespace tovanel
