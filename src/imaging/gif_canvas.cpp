#include "imaging/gif_canvas.hpp"

#include <algorithm>
#include <cstring>

#include "imaging/data_reach.hpp"

namespace tovanel {

namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kScreenBytes = 7;
constexpr std::size_t kDescriptorBytes = 9;
constexpr std::byte kExtension{0x21};
constexpr std::byte kImage{0x2C};
constexpr std::byte kComment{0xFE};

std::uint32_t little_16(const std::byte* at) {
  return std::to_integer<std::uint32_t>(at[0]) | (std::to_integer<std::uint32_t>(at[1]) << 8);
}

// The bytes of a colour table the packed field announces.
std::size_t colour_table_bytes(std::byte packed) {
  if ((packed & std::byte{0x80}) == std::byte{0}) return 0;
  return std::size_t{3} << ((std::to_integer<unsigned>(packed) & 0x07) + 1);
}

// The most pixels `data` bytes of LZW codes can name: codes start one bit
// wider than the code size (a code size outside 1 to 11 is read as the
// narrowest), and each names at most kLzwLongestString pixels.
std::uint64_t lzw_pixels(std::uint64_t data, std::uint64_t code_size) {
  const std::uint64_t narrowest = std::clamp<std::uint64_t>(code_size, 1, 11) + 1;
  return data * 8 / narrowest * kLzwLongestString;
}

class Reader {
 public:
  explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  bool has(std::size_t count) const { return bytes_.size() - at_ >= count; }
  const std::byte* take(std::size_t count) {
    const std::byte* start = bytes_.data() + at_;
    at_ += count;
    return start;
  }
  // Skips one sub-block, empty or not; false when cut off.
  bool skip_sub_block() {
    if (!has(1)) return false;
    const auto size = std::to_integer<std::size_t>(*take(1));
    if (!has(size)) return false;
    take(size);
    return true;
  }
  // Skips data sub-blocks up to their empty terminator, adding the bytes
  // they hold to `data`; false when cut off.
  bool skip_sub_blocks(std::uint64_t& data) {
    while (has(1)) {
      const auto size = std::to_integer<std::size_t>(*take(1));
      if (size == 0) return true;
      if (!has(size)) {
        data += bytes_.size() - at_;
        return false;
      }
      take(size);
      data += size;
    }
    return false;
  }

 private:
  std::span<const std::byte> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<GifCanvas> gif_canvas(std::span<const std::byte> file) {
  Reader reader(file);
  if (!reader.has(kHeaderBytes + kScreenBytes)) return std::nullopt;
  const std::byte* header = reader.take(kHeaderBytes);
  // Decoders take any version after "GIF", and so must the count of what they build.
  if (std::memcmp(header, "GIF", 3) != 0) return std::nullopt;
  const std::byte* screen = reader.take(kScreenBytes);
  GifCanvas canvas{little_16(screen), little_16(screen + 2), 0};
  canvas.screen_width = canvas.width;
  canvas.screen_height = canvas.height;
  const std::size_t global_table = colour_table_bytes(screen[4]);
  if (!reader.has(global_table)) return canvas;
  reader.take(global_table);

  while (reader.has(1)) {
    const std::byte kind = *reader.take(1);
    if (kind == kExtension) {
      if (!reader.has(1)) break;
      // The decoder takes the first sub-block of any extension but a comment
      // as the extension's own, even an empty one, and only then looks for
      // the terminator.
      const std::byte label = *reader.take(1);
      if (label != kComment && !reader.skip_sub_block()) break;
      std::uint64_t ignored = 0;
      if (!reader.skip_sub_blocks(ignored)) break;
    } else if (kind == kImage) {
      if (!reader.has(kDescriptorBytes)) break;
      const std::byte* descriptor = reader.take(kDescriptorBytes);
      // The rectangle counts as soon as it is read: a decoder sizes the
      // canvas from it before it reads a single pixel.
      const std::uint32_t right = little_16(descriptor) + little_16(descriptor + 4);
      const std::uint32_t bottom = little_16(descriptor + 2) + little_16(descriptor + 6);
      canvas.width = std::max(canvas.width, right);
      canvas.height = std::max(canvas.height, bottom);
      canvas.frames_width = std::max(canvas.frames_width, right);
      canvas.frames_height = std::max(canvas.frames_height, bottom);
      ++canvas.frames;
      const std::size_t local_table = colour_table_bytes(descriptor[8]);
      if (!reader.has(local_table + 1)) break;
      reader.take(local_table);
      const auto code_size = std::to_integer<std::uint64_t>(*reader.take(1));
      std::uint64_t data = 0;
      const bool whole = reader.skip_sub_blocks(data);
      const std::uint64_t area =
          std::uint64_t{little_16(descriptor + 4)} * little_16(descriptor + 6);
      canvas.image_data_bytes += data;
      canvas.coded_pixels += std::min(area, lzw_pixels(data, code_size));
      if (!whole) break;
    } else {
      break;  // the trailer, or a block nobody can read past
    }
  }
  return canvas;
}

std::optional<std::string> gif_data_shortfall(const GifCanvas& canvas, std::uint32_t width,
                                              std::uint32_t height) {
  const std::uint64_t extent = std::uint64_t{width} * height;
  const std::uint64_t promised =
      std::max(std::uint64_t{canvas.screen_width} * canvas.screen_height, kGifTrustedScreenPixels);
  if (extent <= promised + canvas.coded_pixels) return std::nullopt;
  return data_too_short(width, height, canvas.image_data_bytes);
}

}  // namespace tovanel
