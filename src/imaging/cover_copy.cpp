/*
 * Decodes a JPEG at a reduced scale and pipes its strips straight into an encoder that writes to
 * an anonymous memory file. The size rule is handed to the opener as a callback, because the full
 * size is known only once the header is read. Any failure on the way gives no copy.
 */
#include "imaging/cover_copy.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include "imaging/jfif_encoder.hpp"
#include "imaging/scaled_decode.hpp"
#include "imaging/strip_reader.hpp"

namespace tovanel {
namespace {

constexpr int kCopyQuality = 90;

std::uint32_t proportional(std::uint32_t side, std::uint32_t along, std::uint32_t across) {
  // Rounds up in 64 bits: side 120 for a 500 x 333 picture gives (60000 + 332) / 333 = 181, so the
  // longer side never falls short.
  return static_cast<std::uint32_t>((std::uint64_t{side} * along + across - 1) / across);
}

}  // namespace

PixelSize covering_size(PixelSize full, std::uint32_t side) {
  if (full.width == 0 || full.height == 0) return {side, side};
  if (full.width <= full.height) return {side, proportional(side, full.height, full.width)};
  return {proportional(side, full.width, full.height), side};
}

std::optional<CoverCopy> jpeg_copy_covering(const std::filesystem::path& path, std::uint32_t side) {
  if (side == 0) return std::nullopt;
  const WantedSize covering = [side](PixelSize full) { return covering_size(full, side); };
  auto opened = open_jpeg_strips_at_least(path, covering, JpegScales::Eighths);
  if (!opened || !*opened) return std::nullopt;
  StripReader& strips = ***opened;
  // Strips as wide as the full picture would save nothing, and gray ones end here too.
  if (strips.layout() != PixelLayout::Rgb8 || strips.width() >= strips.full().width) {
    return std::nullopt;
  }
  CoverCopy copy{UniqueFd(::memfd_create("cover-copy", MFD_CLOEXEC)), 0};
  if (!copy.fd) return std::nullopt;
  ReaderRows rows(strips);
  const auto written =
      write_jfif_jpeg(rows, JfifSettings{kCopyQuality, JpegChroma::Half420}, copy.fd.get());
  // Writing left the offset at the end, so it is rewound for the reader.
  if (!written || written->over_budget || ::lseek(copy.fd.get(), 0, SEEK_SET) != 0) {
    return std::nullopt;
  }
  copy.size = written->bytes;
  return copy;
}

}  // namespace tovanel
