#include "imaging/gif_canvas.hpp"

#include <algorithm>
#include <cstring>

namespace tovanel {

namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kScreenBytes = 7;
constexpr std::size_t kDescriptorBytes = 9;
constexpr std::byte kExtension{0x21};
constexpr std::byte kImage{0x2C};

std::uint32_t little_16(const std::byte* at) {
  return std::to_integer<std::uint32_t>(at[0]) | (std::to_integer<std::uint32_t>(at[1]) << 8);
}

// The bytes of a colour table the packed field announces.
std::size_t colour_table_bytes(std::byte packed) {
  if ((packed & std::byte{0x80}) == std::byte{0}) return 0;
  return std::size_t{3} << ((std::to_integer<unsigned>(packed) & 0x07) + 1);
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
  // Skips data sub-blocks up to their empty terminator; false when cut off.
  bool skip_sub_blocks() {
    while (has(1)) {
      const auto size = std::to_integer<std::size_t>(*take(1));
      if (size == 0) return true;
      if (!has(size)) return false;
      take(size);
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
  const std::size_t global_table = colour_table_bytes(screen[4]);
  if (!reader.has(global_table)) return canvas;
  reader.take(global_table);

  while (reader.has(1)) {
    const std::byte kind = *reader.take(1);
    if (kind == kExtension) {
      if (!reader.has(1)) break;
      reader.take(1);  // the label
      if (!reader.skip_sub_blocks()) break;
    } else if (kind == kImage) {
      if (!reader.has(kDescriptorBytes)) break;
      const std::byte* descriptor = reader.take(kDescriptorBytes);
      // The rectangle counts as soon as it is read: a decoder sizes the
      // canvas from it before it reads a single pixel.
      canvas.width = std::max(canvas.width, little_16(descriptor) + little_16(descriptor + 4));
      canvas.height =
          std::max(canvas.height, little_16(descriptor + 2) + little_16(descriptor + 6));
      ++canvas.frames;
      const std::size_t local_table = colour_table_bytes(descriptor[8]);
      if (!reader.has(local_table + 1)) break;
      reader.take(local_table + 1);  // and the LZW code size
      if (!reader.skip_sub_blocks()) break;
    } else {
      break;  // the trailer, or a block nobody can read past
    }
  }
  return canvas;
}

}  // namespace tovanel
