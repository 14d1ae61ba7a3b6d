#include "imaging/decode_footprint.hpp"

#include <fcntl.h>
#include <libheif/heif.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include "common/unique_fd.hpp"
#include "imaging/decoded_image.hpp"
#include "imaging/exif_reader.hpp"
#include "imaging/file_window.hpp"
#include "imaging/general_decoder.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/png_chunks.hpp"

namespace tovanel {

namespace {

struct StoredSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t channels = 0;
  bool progressive = false;
  unsigned type = 0;       // the frame marker's low four bits: 0 baseline, 2 progressive
  unsigned precision = 0;  // bits a sample
};

std::uint32_t big_endian_16(const std::byte* p) {
  return (std::to_integer<std::uint32_t>(p[0]) << 8) | std::to_integer<std::uint32_t>(p[1]);
}

// The frame header's size and components, walking the segments up to it.
std::optional<StoredSize> jpeg_frame(const FileWindow& file) {
  std::uint64_t at = 2;  // past the start of image
  std::array<std::byte, 10> head{};
  while (file.read(at, std::span(head).first(4))) {
    if (std::to_integer<unsigned>(head[0]) != 0xFF) return std::nullopt;
    const unsigned marker = std::to_integer<unsigned>(head[1]);
    if (marker == 0xFF) {  // fill byte
      at += 1;
      continue;
    }
    const std::uint32_t length = big_endian_16(head.data() + 2);
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 8 || !file.read(at + 4, std::span(head).first(6))) return std::nullopt;
      const unsigned type = marker & 0x0F;
      return StoredSize{big_endian_16(head.data() + 3),
                        big_endian_16(head.data() + 1),
                        std::to_integer<std::uint64_t>(head[5]),
                        type == 2 || type == 6 || type == 10 || type == 14,
                        type,
                        std::to_integer<unsigned>(head[0])};
    }
    if (marker == 0xD9 || marker == 0xDA || length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> jpeg_peak(const std::filesystem::path& path, const FileWindow& file) {
  const auto frame = jpeg_frame(file);
  if (!frame) return std::nullopt;
  const std::uint64_t pixels = frame->width * frame->height;
  // Gray stays one channel; every other model comes out as RGB.
  const std::uint64_t result = pixels * (frame->channels == 1 ? 1 : 3);
  std::uint64_t peak = result;
  const auto attributes = read_exif_attributes(path);
  const auto orientation = attributes ? exif_orientation(*attributes) : std::nullopt;
  if (orientation && *orientation >= 5 && *orientation <= 8) peak += result;
  // A multi-scan file gathers every coefficient (two bytes each) first.
  if (frame->progressive) peak += pixels * frame->channels * 2;
  return peak;
}

std::optional<std::uint64_t> heif_peak(const std::filesystem::path& path) {
  struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
  };
  struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
  };
  // Only the boxes are read here; nothing is decoded.
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context ||
      heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok) {
    return std::nullopt;
  }
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) {
    return std::nullopt;
  }
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw);
  const std::uint64_t pixels = std::uint64_t(heif_image_handle_get_width(handle.get())) *
                               std::uint64_t(heif_image_handle_get_height(handle.get()));
  // The RGBA result, and the decoded planes and tiles it is converted from.
  return pixels * 4 + pixels * 3;
}

// Opens `path` and hands `read` the file and the format its first bytes name.
template <class Read>
auto with_image_file(const std::filesystem::path& path, Read read)
    -> decltype(read(std::declval<const FileWindow&>(), std::optional<GeneralImageFormat>{})) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::nullopt;
  const FileWindow file(fd.get(), static_cast<std::uint64_t>(info.st_size));
  std::array<std::byte, 16> head{};
  const auto got = file.read_some(0, head);
  if (!got) return std::nullopt;
  return read(file, general_format_from_signature(std::span(head).first(*got)));
}

std::optional<PixelSize> jpeg_upright_size_of(const std::filesystem::path& path,
                                              const FileWindow& file) {
  const auto frame = jpeg_frame(file);
  // Baseline, extended and progressive Huffman frames; CMYK goes to the
  // general decoder and the rarer codings are left to the decode to judge.
  if (!frame || frame->type > 2 || frame->precision != 8 ||
      (frame->channels != 1 && frame->channels != 3) || frame->width == 0 || frame->height == 0 ||
      frame->width > UINT32_MAX || frame->height > UINT32_MAX) {
    return std::nullopt;
  }
  // One the whole decode would refuse for its size is left to it as well.
  const std::uint64_t pixels = frame->width * frame->height;
  const std::uint64_t held =
      pixels * frame->channels + (frame->progressive ? pixels * frame->channels * 2 : 0);
  if (held > kMaxDecodedImageBytes) return std::nullopt;
  const auto attributes = read_exif_attributes(path);
  const auto orientation = attributes ? exif_orientation(*attributes) : std::nullopt;
  const auto width = static_cast<std::uint32_t>(frame->width);
  const auto height = static_cast<std::uint32_t>(frame->height);
  if (orientation && *orientation >= 5 && *orientation <= 8) return PixelSize{height, width};
  return PixelSize{width, height};
}

std::optional<std::uint64_t> png_peak(const FileWindow& file) {
  const auto table = read_png_chunk_table(file);
  if (!table || table->bits_per_pixel == 0) return std::nullopt;
  // Decoded at 8 or 16 bits a sample (a palette as RGBA), and copied once
  // as its layout is settled.
  const std::uint64_t pixels = std::uint64_t{table->width} * table->height;
  const std::uint64_t bytes = std::max<std::uint64_t>((table->bits_per_pixel + 7) / 8, 4);
  return 2 * pixels * bytes;
}

}  // namespace

std::optional<PixelSize> jpeg_upright_size(const std::filesystem::path& path) {
  return with_image_file(path,
                         [&](const FileWindow& file,
                             std::optional<GeneralImageFormat> format) -> std::optional<PixelSize> {
                           if (format != GeneralImageFormat::Jpeg) return std::nullopt;
                           return jpeg_upright_size_of(path, file);
                         });
}

std::optional<std::uint64_t> whole_decode_peak_bytes(const std::filesystem::path& path) {
  if (heif_file_name(path)) return heif_peak(path);
  return with_image_file(
      path,
      [&](const FileWindow& file,
          std::optional<GeneralImageFormat> format) -> std::optional<std::uint64_t> {
        if (format == GeneralImageFormat::Jpeg) return jpeg_peak(path, file);
        if (format == GeneralImageFormat::Png) return png_peak(file);
        return std::nullopt;
      });
}

}  // namespace tovanel
