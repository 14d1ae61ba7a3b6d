/*
 * Decodes JPEG files at a reduced DCT scale, either whole and then turned upright, or strip by
 * strip, and leaves the rest to the general decoder at full size. The scale is picked in a
 * callback that the JPEG decoder gives the stored size, and the same callback notes the picture's
 * full size for the caller. An empty optional means that the reduced path does not take the file,
 * while an error inside the optional is a failed decode and goes back to the caller.
 */
#include "imaging/scaled_decode.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <span>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "imaging/exif_reader.hpp"
#include "imaging/general_decoder.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/jpeg_decoder.hpp"

namespace tovanel {

namespace {

// Puts both kinds of scale in eighths: the denominators 8, 4, 2 and 1 become 1, 2, 4 and 8.
unsigned chosen_eighths(PixelSize stored, PixelSize wanted, JpegScales scales) {
  if (scales == JpegScales::Eighths) return jpeg_eighths_for(stored, wanted);
  return 8 / jpeg_scale_for(stored, wanted);
}

DecodeError decode_failure(const JpegFailure& failure) {
  return DecodeError{"failed to decode image", failure.cause};
}

// Rounds up: a side of 1001 at 3 eighths is (3003 + 7) / 8 = 376. The product is taken in 64 bits,
// since a large side times 8 can overflow 32.
std::uint32_t eighths_of(std::uint32_t side, unsigned eighths) {
  return static_cast<std::uint32_t>((std::uint64_t{side} * eighths + 7) / 8);
}

// Reads with pread, which leaves the descriptor's position where it was for the decode that
// follows. A short file is judged by the bytes it has; an empty one or a failed read counts as no
// JPEG.
bool is_jpeg_file(int fd) {
  std::array<std::byte, 16> head{};
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  if (got <= 0) return false;
  return general_format_from_signature(std::span(head).first(static_cast<size_t>(got))) ==
         GeneralImageFormat::Jpeg;
}

std::optional<std::uint16_t> orientation_of(const std::filesystem::path& path) {
  const auto attributes = read_exif_attributes(path);
  if (!attributes) return std::nullopt;
  return exif_orientation(*attributes);
}

// Orientations 5 to 8 swap width and height; 2 to 4 only mirror or half turn, so the sides stay as
// they are. No orientation counts as no turn.
bool quarter_turn(std::optional<std::uint16_t> orientation) {
  return orientation && *orientation >= 5 && *orientation <= 8;
}

PixelSize turned(PixelSize size, bool turns) {
  return turns ? PixelSize{size.height, size.width} : size;
}

// None when the file is no JPEG or needs the general decoder (CMYK); a decode
// error when the JPEG itself is damaged.
std::optional<Result<ScaledDecode, DecodeError>> reduced_jpeg(const std::filesystem::path& source,
                                                              const WantedSize& wanted,
                                                              JpegScales scales) {
  UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd || !is_jpeg_file(fd.get())) return std::nullopt;
  const auto orientation = orientation_of(source);
  const bool turns = quarter_turn(orientation);
  PixelSize full;
  // The caller's wish is in upright terms but the decoder scales the stored sides, so the size is
  // turned for wanted() and its answer turned back. Stored 4000x3000 with orientation 6 is
  // 3000x4000 upright; a wish for 600x800 becomes 800x600, which 2 eighths (1000x750) covers.
  const JpegEighthsChooser choose = [&](std::uint32_t width, std::uint32_t height) {
    full = turned({width, height}, turns);
    return chosen_eighths({width, height}, turned(wanted(full), turns), scales);
  };
  auto decoded = decode_jpeg_eighths(fd.get(), kMaxDecodedImageBytes, turns ? 2 : 1, choose);
  if (!decoded) {
    // Only this failure falls back to the general decoder; any other is returned as the result.
    if (decoded.error().needs_colour_conversion) return std::nullopt;
    return std::unexpected(decode_failure(decoded.error()));
  }
  ScaledDecode out;
  out.full = full;
  out.image =
      orientation ? apply_exif_orientation(std::move(*decoded), *orientation) : std::move(*decoded);
  return out;
}

static_assert(kJpegStripRows <= kMaxStripRows, "a decoded strip fits a strip reader's");

// A JPEG's rows as its decoder gives them; back at the top, the file is
// decoded again from its start.
class JpegStrips final : public StripReader {
 public:
  // Holds on to the descriptor and the chooser for as long as it lives, because restart() opens
  // the file's decode anew with both.
  JpegStrips(UniqueFd fd, PixelSize full, JpegEighthsChooser choose, JpegRowReader reader)
      : fd_(std::move(fd)), full_(full), choose_(std::move(choose)), reader_(std::move(reader)) {}

  PixelSize full() const override { return full_; }
  std::uint32_t width() const override { return reader_.width(); }
  std::uint32_t height() const override { return reader_.height(); }
  PixelLayout layout() const override { return reader_.layout(); }
  std::uint32_t position() const override { return reader_.rows_read(); }

  Result<std::span<const std::uint8_t* const>, DecodeError> next() override {
    auto strip = reader_.read_strip();
    if (!strip) return std::unexpected(decode_failure(strip.error()));
    return *strip;
  }

  Result<std::uint32_t, DecodeError> next_into(std::uint8_t* const* rows) override {
    auto count = reader_.read_strip_into(rows);
    if (!count) return std::unexpected(decode_failure(count.error()));
    return *count;
  }

  Result<void, DecodeError> restart() override {
    // The new reader replaces the old one only once it has opened, so a failure here leaves
    // reader_ as it was.
    auto reopened = JpegRowReader::open(fd_.get(), kMaxDecodedImageBytes, choose_);
    if (!reopened) return std::unexpected(decode_failure(reopened.error()));
    reader_ = std::move(*reopened);
    return {};
  }

 private:
  UniqueFd fd_;
  PixelSize full_;
  JpegEighthsChooser choose_;
  JpegRowReader reader_;
};

}  // namespace

std::optional<Result<std::unique_ptr<StripReader>, DecodeError>> open_jpeg_strips_at_least(
    const std::filesystem::path& path, const WantedSize& wanted, JpegScales scales) {
  const auto extension = image_file_extension(path);
  if (extension == "heic" || extension == "heif") return std::nullopt;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd || !is_jpeg_file(fd.get())) return std::nullopt;
  const auto orientation = orientation_of(path);
  // Strips come in stored row order, and turning or flipping would need rows not yet decoded, so
  // only orientation 1 or none is taken.
  if (orientation && *orientation != 1) return std::nullopt;
  PixelSize full;
  JpegEighthsChooser choose = [wanted, scales, &full](std::uint32_t width, std::uint32_t height) {
    full = {width, height};
    return chosen_eighths(full, wanted(full), scales);
  };
  auto reader = JpegRowReader::open(fd.get(), kMaxDecodedImageBytes, choose);
  if (!reader) {
    if (reader.error().needs_colour_conversion) return std::nullopt;
    return std::unexpected(decode_failure(reader.error()));
  }
  // Later decodes of the same file choose the same scale.
  const PixelSize stored = full;
  // The chooser above writes to the local `full`, which is gone after the return; this one holds
  // only copies, so restart() can call it later.
  JpegEighthsChooser again = [wanted, scales](std::uint32_t width, std::uint32_t height) {
    return chosen_eighths({width, height}, wanted({width, height}), scales);
  };
  return std::make_unique<JpegStrips>(std::move(fd), stored, std::move(again), std::move(*reader));
}

// Tries the strongest reduction first. Stored 4001x3000 with 1000x750 wanted: 8 gives 501x375, too
// small, and 4 gives 1001x750, so 4. A picture smaller than the wish gets 1 and stays below it.
unsigned jpeg_scale_for(PixelSize stored, PixelSize wanted) {
  for (const unsigned denominator : {8u, 4u, 2u}) {
    const std::uint32_t width = (stored.width + denominator - 1) / denominator;
    const std::uint32_t height = (stored.height + denominator - 1) / denominator;
    if (width >= wanted.width && height >= wanted.height) return denominator;
  }
  return 1;
}

// Finer steps than jpeg_scale_for() allows: for 4000x3000 with 1400x1000 wanted, 2 eighths give
// 1000x750, too small, and 3 give 1500x1125, so 3, where powers of two would need 4. Full size, 8,
// is also the answer when even that falls short.
unsigned jpeg_eighths_for(PixelSize stored, PixelSize wanted) {
  for (unsigned eighths = 1; eighths < 8; ++eighths) {
    if (eighths_of(stored.width, eighths) >= wanted.width &&
        eighths_of(stored.height, eighths) >= wanted.height) {
      return eighths;
    }
  }
  return 8;
}

Result<ScaledDecode, DecodeError> decode_image_file_at_least(const std::filesystem::path& path,
                                                             const WantedSize& wanted,
                                                             JpegScales scales, unsigned threads) {
  const auto extension = image_file_extension(path);
  if (extension != "heic" && extension != "heif") {
    // The optional is set for an error too, so a damaged JPEG ends here and is not tried again by
    // the general decoder.
    if (auto reduced = reduced_jpeg(path, wanted, scales)) return std::move(*reduced);
  }
  auto image = TRY(decode_image_file_on(path, threads));
  ScaledDecode out;
  out.full = {image.width, image.height};
  out.image = std::move(image);
  return out;
}

// Looks only at the name, the first bytes and the EXIF orientation, decoding no pixels. A file
// that cannot be opened counts as WholeFile, and a JPEG answered with JpegStrips may still be
// declined by open_jpeg_strips_at_least() for its colours.
ReducedDecode reduced_decode_of(const std::filesystem::path& path) {
  if (heif_file_name(path)) return ReducedDecode::WholeFile;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd || !is_jpeg_file(fd.get())) return ReducedDecode::WholeFile;
  const auto orientation = orientation_of(path);
  return orientation && *orientation != 1 ? ReducedDecode::WholeJpeg : ReducedDecode::JpegStrips;
}

}  // namespace tovanel
