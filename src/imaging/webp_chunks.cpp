#include "imaging/webp_chunks.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "imaging/data_reach.hpp"

namespace tovanel {

namespace {

using Wide = unsigned __int128;

constexpr std::uint64_t kChunkHeader = 8;
constexpr std::uint64_t kFrameHeader = 16;  // an ANMF chunk's place, size and timing

std::uint32_t little(const std::byte* at, unsigned bytes) {
  std::uint32_t value = 0;
  for (unsigned i = bytes; i-- > 0;) value = (value << 8) | std::to_integer<std::uint32_t>(at[i]);
  return value;
}

struct Walk {
  explicit Walk(const FileWindow& window) : file(window) {}

  const FileWindow& file;
  std::optional<std::string> shortfall;
  // The last lossy picture's size, and the bytes of the uncompressed alpha
  // chunk before it.
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::optional<std::uint64_t> raw_alpha;

  // The chunks between `from` and `to`; an animation frame's are walked too.
  void chunks(std::uint64_t from, std::uint64_t to) {
    while (!shortfall && from + kChunkHeader <= to) {
      std::array<std::byte, kChunkHeader> head{};
      if (!file.read(from, head)) return;
      const std::uint64_t declared = little(head.data() + 4, 4);
      const std::uint64_t at = from + kChunkHeader;
      // What the file holds of the chunk: a decoder reads no further.
      const std::uint64_t held = std::min(declared, to - at);
      chunk(head.data(), at, held);
      from = at + declared + (declared & 1);
    }
  }

  void chunk(const std::byte* fourcc, std::uint64_t at, std::uint64_t held) {
    const auto is = [&](const char* name) { return std::memcmp(fourcc, name, 4) == 0; };
    if (is("ANMF")) {
      if (held >= kFrameHeader) chunks(at + kFrameHeader, at + held);
    } else if (is("ALPH")) {
      std::array<std::byte, 1> method{};
      if (held >= 1 && file.read(at, method) && (little(method.data(), 1) & 3) == 0) {
        raw_alpha = held - 1;
      }
    } else if (is("VP8 ")) {
      lossy(at, held);
      // The alpha chunk stands before the picture it belongs to.
      if (raw_alpha && Wide{width} * height > *raw_alpha) {
        shortfall = data_too_short(width, height, *raw_alpha);
      }
      raw_alpha.reset();
    }
  }

  // A key frame names its size after its 3-byte tag and start code; the
  // densest coding spends a bit on each macroblock's modes.
  void lossy(std::uint64_t at, std::uint64_t held) {
    std::array<std::byte, 10> frame{};
    if (held < frame.size() || !file.read(at, frame)) return;
    if ((little(frame.data(), 1) & 1) != 0) return;  // no key frame: the decoder refuses it
    width = little(frame.data() + 6, 2) & 0x3fff;
    height = little(frame.data() + 8, 2) & 0x3fff;
    if (Wide{width} * height > Wide{held} * kVp8PixelsPerByte) {
      shortfall = data_too_short(width, height, held);
    }
  }
};

}  // namespace

std::optional<std::string> webp_data_shortfall(const FileWindow& file) {
  std::array<std::byte, 12> riff{};
  if (!file.read(0, riff)) return std::nullopt;
  const std::uint64_t end = std::min<std::uint64_t>(file.size(), 8 + little(riff.data() + 4, 4));
  Walk walk(file);
  walk.chunks(riff.size(), end);
  return walk.shortfall;
}

}  // namespace tovanel
