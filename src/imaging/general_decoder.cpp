#include "imaging/general_decoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"
#include "common/utf8_text.hpp"
#include "imaging/bmp_header.hpp"
#include "imaging/file_window.hpp"
#include "imaging/gif_canvas.hpp"
#include "imaging/jpeg_decoder.hpp"
#include "imaging/png_chunks.hpp"
#include "imaging/tiff_strips.hpp"
#include "imaging/vips_handles.hpp"
#include "imaging/vips_runtime.hpp"
#include "imaging/webp_chunks.hpp"

namespace tovanel {

namespace {

// Enough bytes for every signature below.
constexpr size_t kSignatureBytes = 16;

bool starts_with(std::span<const std::byte> head, std::string_view magic, size_t at = 0) {
  if (head.size() < at + magic.size()) return false;
  return std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

// How many bytes each format's signature takes; a shorter file is none of them.
size_t signature_length(GeneralImageFormat format) {
  switch (format) {
    case GeneralImageFormat::Jpeg:
      return 3;
    case GeneralImageFormat::Png:
      return 8;
    case GeneralImageFormat::Webp:
      return 12;
    case GeneralImageFormat::Gif:
      return 6;
    case GeneralImageFormat::Bmp:
      return 2;
    case GeneralImageFormat::Tiff:
    case GeneralImageFormat::Ico:
      return 4;
  }
  return kSignatureBytes;
}

const char* format_name(GeneralImageFormat format) {
  switch (format) {
    case GeneralImageFormat::Jpeg:
      return "JPEG";
    case GeneralImageFormat::Png:
      return "PNG";
    case GeneralImageFormat::Webp:
      return "WebP";
    case GeneralImageFormat::Gif:
      return "GIF";
    case GeneralImageFormat::Bmp:
      return "BMP";
    case GeneralImageFormat::Tiff:
      return "TIFF";
    case GeneralImageFormat::Ico:
      return "ICO";
  }
  return "image";
}

std::string display_path(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

DecodeError decode_failure(const std::filesystem::path& path, std::string cause) {
  return {"failed to decode source image: " + display_path(path), std::move(cause)};
}

std::string too_large(std::uint64_t bytes) {
  return "the image needs " + std::to_string(bytes) +
         " bytes at its peak, more than the limit of " + std::to_string(kMaxDecodedImageBytes);
}

std::string vips_failure_cause(VipsSession& session) {
  std::string text = session.take_error();
  return text.empty() ? "the decoder reported an error" : text;
}

// The whole file, for the decoders that read from memory.
Result<std::vector<std::byte>, std::string> read_whole(const FileWindow& file) {
  if (file.size() > kMaxDecodedImageBytes) {
    return std::unexpected("the file holds " + std::to_string(file.size()) +
                           " bytes, more than the limit of " +
                           std::to_string(kMaxDecodedImageBytes));
  }
  std::vector<std::byte> bytes(file.size());
  const auto got = file.read_some(0, bytes);
  if (!got) return std::unexpected(std::string(std::strerror(got.error())));
  bytes.resize(*got);
  return bytes;
}

using SourceLoader = int (*)(VipsSource*, VipsImage**, ...);

// The format's own loader; BMP and ICO have none that reads a source.
SourceLoader source_loader(GeneralImageFormat format) {
  switch (format) {
    case GeneralImageFormat::Png:
      return vips_pngload_source;
    case GeneralImageFormat::Webp:
      return vips_webpload_source;
    case GeneralImageFormat::Gif:
      return vips_gifload_source;
    case GeneralImageFormat::Tiff:
      return vips_tiffload_source;
    default:
      return vips_jpegload_source;
  }
}

// What ImageMagick may report having read for an image of `format`. It names
// a BMP by its header: "BMP2" for OS/2's, "BMP3" for the 40-byte one most
// programs write, "BMP" for the later ones. The images inside an icon may be
// stored as PNG.
bool read_as(GeneralImageFormat format, std::string_view detected) {
  if (format == GeneralImageFormat::Bmp) {
    return detected == "BMP" || detected == "BMP2" || detected == "BMP3";
  }
  return detected == "ICO" || detected == "PNG";
}

// libvips reads BMP and ICO only through ImageMagick, which picks its reader
// by the content, so it gets only bytes that carry the format's signature, and
// its result counts only when it read them as that format. It is never given
// the name: it would take a trailing "[1]" for a frame number, among other things.
Result<VipsImagePtr, std::string> open_with_magick(GeneralImageFormat format,
                                                   std::span<std::byte> bytes,
                                                   VipsSession& session) {
  if (general_format_from_signature(bytes) != format) {
    return std::unexpected(std::string("the file holds no ") + format_name(format) + " image");
  }
  VipsImage* raw = nullptr;
  const int rc =
      vips_magickload_buffer(bytes.data(), bytes.size(), &raw, "access", VIPS_ACCESS_SEQUENTIAL,
                             "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
  VipsImagePtr image(raw);
  if (rc != 0 || !image) return std::unexpected(vips_failure_cause(session));
  const char* detected = nullptr;
  if (vips_image_get_string(image.get(), "magick-format", &detected) != 0) detected = nullptr;
  const std::string_view read = detected != nullptr ? detected : "";
  if (!read_as(format, read)) {
    return std::unexpected("the file was read as " +
                           (read.empty() ? "unknown" : std::string(read)) + ", not as " +
                           format_name(format));
  }
  return image;
}

Result<VipsImagePtr, std::string> open_with_loader(GeneralImageFormat format, int fd,
                                                   VipsSession& session) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::unexpected(std::string(std::strerror(errno)));
  VipsSourcePtr source(vips_source_new_from_descriptor(fd));
  if (!source) return std::unexpected(vips_failure_cause(session));
  VipsImage* raw = nullptr;
  const int rc = source_loader(format)(source.get(), &raw, "access", VIPS_ACCESS_SEQUENTIAL,
                                       "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
  VipsImagePtr image(raw);
  if (rc != 0 || !image) return std::unexpected(vips_failure_cause(session));
  return image;
}

std::optional<PixelLayout> layout_of(VipsBandFormat format, int bands) {
  if (format == VIPS_FORMAT_UCHAR) {
    static constexpr PixelLayout k8[] = {PixelLayout::Gray8, PixelLayout::GrayAlpha8,
                                         PixelLayout::Rgb8, PixelLayout::Rgba8};
    if (bands >= 1 && bands <= 4) return k8[bands - 1];
  } else if (format == VIPS_FORMAT_USHORT) {
    static constexpr PixelLayout k16[] = {PixelLayout::Gray16, PixelLayout::GrayAlpha16,
                                          PixelLayout::Rgb16, PixelLayout::Rgba16};
    if (bands >= 1 && bands <= 4) return k16[bands - 1];
  } else if (format == VIPS_FORMAT_FLOAT) {
    if (bands == 3) return PixelLayout::Rgb32F;
    if (bands == 4) return PixelLayout::Rgba32F;
  }
  return std::nullopt;
}

// Brings what a loader produced into one of our layouts: CMYK becomes sRGB and
// floating-point gray becomes RGB, the only float layouts being RGB and RGBA.
Result<VipsImagePtr, std::string> to_supported_layout(VipsImagePtr image, VipsSession& session) {
  if (image->Type == VIPS_INTERPRETATION_CMYK) {
    VipsImage* rgb = nullptr;
    if (vips_colourspace(image.get(), &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
      return std::unexpected(vips_failure_cause(session));
    }
    image.reset(rgb);
  }
  if (image->BandFmt == VIPS_FORMAT_FLOAT && (image->Bands == 1 || image->Bands == 2)) {
    VipsImage* gray = image.get();
    VipsImage* joined = nullptr;
    int rc = 0;
    if (image->Bands == 1) {
      VipsImage* parts[] = {gray, gray, gray};
      rc = vips_bandjoin(parts, &joined, 3, nullptr);
    } else {
      VipsImage* value = nullptr;
      VipsImage* alpha = nullptr;
      rc = vips_extract_band(gray, &value, 0, nullptr) ||
           vips_extract_band(gray, &alpha, 1, nullptr);
      if (rc == 0) {
        VipsImage* parts[] = {value, value, value, alpha};
        rc = vips_bandjoin(parts, &joined, 4, nullptr);
      }
      if (value != nullptr) g_object_unref(value);
      if (alpha != nullptr) g_object_unref(alpha);
    }
    if (rc != 0) return std::unexpected(vips_failure_cause(session));
    image.reset(joined);
  }
  return image;
}

// Pulls the pixels strip by strip on this thread, top to bottom as the
// sequential loaders need, each strip written straight into the result.
// libvips' own threaded writers can lose a failing strip's error on small
// images, and a damaged file must fail.
Result<void, std::string> copy_pixels(VipsImage* image, DecodedImage& out, VipsSession& session) {
  constexpr int kStripRows = 64;
  VipsImagePtr target(vips_image_new_from_memory(out.pixels.data(), out.pixels.size(), image->Xsize,
                                                 image->Ysize, image->Bands, image->BandFmt));
  if (!target) return std::unexpected(vips_failure_cause(session));
  std::unique_ptr<VipsRegion, GObjectUnref> source(vips_region_new(image));
  std::unique_ptr<VipsRegion, GObjectUnref> destination(vips_region_new(target.get()));
  VipsRect whole{0, 0, image->Xsize, image->Ysize};
  if (!source || !destination || vips_region_image(destination.get(), &whole) != 0) {
    return std::unexpected(vips_failure_cause(session));
  }
  for (int top = 0; top < image->Ysize; top += kStripRows) {
    VipsRect strip{0, top, image->Xsize, std::min(kStripRows, image->Ysize - top)};
    if (vips_region_prepare_to(source.get(), destination.get(), &strip, 0, top) != 0) {
      return std::unexpected(vips_failure_cause(session));
    }
  }
  return {};
}

}  // namespace

std::optional<GeneralImageFormat> general_format_from_extension(std::string_view extension) {
  if (extension == "jpg" || extension == "jpeg") return GeneralImageFormat::Jpeg;
  if (extension == "png") return GeneralImageFormat::Png;
  if (extension == "webp") return GeneralImageFormat::Webp;
  if (extension == "gif") return GeneralImageFormat::Gif;
  if (extension == "bmp") return GeneralImageFormat::Bmp;
  if (extension == "tif" || extension == "tiff") return GeneralImageFormat::Tiff;
  if (extension == "ico") return GeneralImageFormat::Ico;
  return std::nullopt;
}

std::optional<GeneralImageFormat> general_format_from_signature(std::span<const std::byte> head) {
  using namespace std::string_view_literals;
  if (starts_with(head, "\x89PNG\r\n\x1a\n"sv)) return GeneralImageFormat::Png;
  if (starts_with(head, "\xff\xd8\xff"sv)) return GeneralImageFormat::Jpeg;
  if (starts_with(head, "GIF87a"sv) || starts_with(head, "GIF89a"sv)) {
    return GeneralImageFormat::Gif;
  }
  if (starts_with(head, "RIFF"sv) && starts_with(head, "WEBP"sv, 8)) {
    return GeneralImageFormat::Webp;
  }
  if (starts_with(head, "MM\0*"sv) || starts_with(head, "II*\0"sv)) {
    return GeneralImageFormat::Tiff;
  }
  if (starts_with(head, "BM"sv)) return GeneralImageFormat::Bmp;
  if (starts_with(head, "\0\0\1\0"sv)) return GeneralImageFormat::Ico;
  return std::nullopt;
}

Result<DecodedImage, DecodeError> decode_general_image(const std::filesystem::path& path,
                                                       std::optional<GeneralImageFormat> guess,
                                                       unsigned result_copies) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return std::unexpected(
        DecodeError{"failed to open source image: " + display_path(path), std::strerror(errno)});
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return std::unexpected(
        DecodeError{"failed to read image header: " + display_path(path), std::strerror(errno)});
  }
  const FileWindow file(fd.get(), static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)));
  std::array<std::byte, kSignatureBytes> head{};
  const auto head_size = file.read_some(0, head);
  if (!head_size) {
    return std::unexpected(DecodeError{"failed to read image header: " + display_path(path),
                                       std::strerror(head_size.error())});
  }
  const auto format = general_format_from_signature(std::span(head).first(*head_size)).or_else([&] {
    return guess;
  });
  if (!format) return std::unexpected(decode_failure(path, "the image format is not supported"));
  // libvips aborts the process on an empty WebP or GIF file.
  if (*head_size < signature_length(*format)) {
    return std::unexpected(
        decode_failure(path, "unexpected end of file: " + std::to_string(*head_size) +
                                 " bytes hold no " + format_name(*format) + " signature"));
  }
  result_copies = std::max(result_copies, 1u);

  if (*format == GeneralImageFormat::Jpeg) {
    auto jpeg = decode_jpeg(fd.get(), kMaxDecodedImageBytes, result_copies);
    if (jpeg) return std::move(*jpeg);
    if (!jpeg.error().needs_colour_conversion) {
      return std::unexpected(decode_failure(path, jpeg.error().cause));
    }
  }
  // libpng reads a chunk by the length it declares, header probe and decode alike.
  std::optional<PngChunkTable> png_chunks;
  if (*format == GeneralImageFormat::Png) {
    auto table = read_png_chunk_table(file);
    if (!table) return std::unexpected(decode_failure(path, table.error()));
    png_chunks = *table;
  }
  const bool through_magick =
      *format == GeneralImageFormat::Bmp || *format == GeneralImageFormat::Ico;
  std::vector<std::byte> file_bytes;
  if (through_magick || *format == GeneralImageFormat::Gif) {
    auto whole = read_whole(file);
    if (!whole) return std::unexpected(decode_failure(path, whole.error()));
    file_bytes = std::move(*whole);
  }
  if (*format == GeneralImageFormat::Bmp) {
    if (auto shortfall = bmp_data_shortfall(file_bytes)) {
      return std::unexpected(decode_failure(path, std::move(*shortfall)));
    }
  }
  std::optional<GifCanvas> gif_walk;
  if (*format == GeneralImageFormat::Gif) {
    // The GIF decoder draws onto a canvas of its own, grown to every frame's
    // rectangle, before the header below tells the result's size: its
    // 4-byte pixels count beside the result's copies.
    gif_walk = gif_canvas(file_bytes);
    if (gif_walk) {
      const std::uint64_t bytes = std::uint64_t{gif_walk->width} * gif_walk->height * 4;
      if (bytes * (result_copies + 1) > kMaxDecodedImageBytes) {
        return std::unexpected(decode_failure(path, too_large(bytes * (result_copies + 1))));
      }
      if (auto shortfall = gif_data_shortfall(*gif_walk, gif_walk->width, gif_walk->height)) {
        return std::unexpected(decode_failure(path, std::move(*shortfall)));
      }
    }
  }

  // Declared before every libvips object, so that it is let go after all of them.
  auto session = VipsSession::open();
  if (!session) return std::unexpected(decode_failure(path, session.error()));
  auto loaded = through_magick ? open_with_magick(*format, file_bytes, *session)
                               : open_with_loader(*format, fd.get(), *session);
  if (!loaded) return std::unexpected(decode_failure(path, loaded.error()));
  auto image = to_supported_layout(std::move(*loaded), *session);
  if (!image) return std::unexpected(decode_failure(path, image.error()));

  VipsImage* header = image->get();
  const auto layout = layout_of(header->BandFmt, header->Bands);
  if (!layout) {
    return std::unexpected(decode_failure(
        path, "unsupported pixel layout: " + std::to_string(header->Bands) + " bands of format " +
                  vips_enum_nick(VIPS_TYPE_BAND_FORMAT, header->BandFmt)));
  }
  // The limit is checked on the header, before any pixel is decoded.
  const std::uint64_t width = static_cast<std::uint64_t>(header->Xsize);
  const std::uint64_t height = static_cast<std::uint64_t>(header->Ysize);
  const std::uint64_t bytes = width * height * bytes_per_pixel(*layout);
  if (bytes * result_copies > kMaxDecodedImageBytes) {
    return std::unexpected(decode_failure(path, too_large(bytes * result_copies)));
  }
  // And the data must be able to hold the pixels: a decoder fills in what is
  // missing, or fails only once the picture is allocated.
  std::optional<std::string> shortfall;
  if (png_chunks) {
    shortfall = png_data_shortfall(*png_chunks);
  } else if (*format == GeneralImageFormat::Tiff) {
    shortfall = tiff_data_shortfall(file, {width, height});
  } else if (*format == GeneralImageFormat::Webp) {
    shortfall = webp_data_shortfall(file);
  } else if (gif_walk) {
    // The canvas as the decoder itself sized it: blocks the walk could not
    // follow may have grown it further.
    shortfall = gif_data_shortfall(*gif_walk, header->Xsize, header->Ysize);
  }
  if (shortfall) return std::unexpected(decode_failure(path, std::move(*shortfall)));

  DecodedImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.layout = *layout;
  out.pixels.resize(bytes);
  if (auto copied = copy_pixels(header, out, *session); !copied) {
    return std::unexpected(decode_failure(path, copied.error()));
  }
  return out;
}

}  // namespace tovanel
