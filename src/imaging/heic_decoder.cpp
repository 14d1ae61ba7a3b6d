/*
 * Decodes the primary picture of a HEIC file to packed RGBA, or reads only its size or its EXIF
 * block, through libheif. Each entry point initialises the library, opens the file down to its
 * primary handle with open_primary, then asks that handle for what it needs. Clean-up relies on
 * C++ destroying locals in reverse order, so the library object has to be declared before whatever
 * is opened under it. Failures carry a message out of the decoder, but are an empty optional from
 * the two readers.
 */
#include "imaging/heic_decoder.hpp"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/failure_of.hpp"
#include "common/json_text.hpp"
#include "common/result.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace {

// One libheif initialisation, ended on every path.
class HeifLibrary {
 public:
  // A constructor cannot return the failure, so it is kept here and callers test error() before
  // any other libheif call.
  HeifLibrary() : error_(heif_init(nullptr)) {}
  HeifLibrary(const HeifLibrary&) = delete;
  HeifLibrary& operator=(const HeifLibrary&) = delete;
  ~HeifLibrary() { heif_deinit(); }
  const heif_error& error() const { return error_; }

 private:
  heif_error error_;
};

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextFree>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleRelease>;
using ImagePtr = std::unique_ptr<heif_image, ImageRelease>;

// Falls back to the numeric code when libheif gives no message, so the cause shown is not blank.
std::string error_text(const heif_error& error) {
  return error.message != nullptr && *error.message != '\0'
             ? error.message
             : "libheif error " + std::to_string(error.code);
}

// The path between double quotes, with quotes, backslashes, control characters
// and bytes that are not UTF-8 escaped.
std::string quoted_path(const std::string& bytes) {
  std::string out = "\"";
  size_t pos = 0;
  while (pos < bytes.size()) {
    // Take one code point when the bytes from here form one, else one raw byte.
    size_t len = 1;
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    // The lead byte tells the expected length: 0xEA asks for 3 bytes, 0xF0 and up for 4. A stray
    // continuation byte (0x80 to 0xBF) keeps length 1 and is escaped below, as it is not UTF-8
    // alone.
    if (lead >= 0xC0) len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::string_view piece(bytes.data() + pos, std::min(len, bytes.size() - pos));
    if (lead >= 0x80 && (piece.size() != len || !is_valid_utf8(piece))) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", lead);
      out += hex;
      // Only the lead byte is consumed, so the bytes after it get their own try: 0xEA followed by
      // "A" comes out as \xEA and then a plain A.
      pos += 1;
      continue;
    }
    switch (lead) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (lead < 0x20 || lead == 0x7F) {
          char hex[12];
          std::snprintf(hex, sizeof hex, "\\u{%x}", lead);
          out += hex;
        } else {
          out.append(piece);
        }
    }
    pos += piece.size();
  }
  out += '"';
  return out;
}

// The member order matters: the handle, declared last, is released before the context it came
// from.
struct OpenedHeif {
  ContextPtr context;
  HandlePtr handle;
};

// Shared by all three entry points. `shown` is used only in the error messages; the file is opened
// through `path`.
Result<OpenedHeif, DecodeError> open_primary(const std::filesystem::path& path,
                                             const std::string& shown) {
  OpenedHeif opened;
  opened.context.reset(heif_context_alloc());
  if (!opened.context) {
    return std::unexpected(
        DecodeError{"failed to open HEIC: " + shown, "libheif could not allocate a context"});
  }
  const heif_error read = heif_context_read_from_file(opened.context.get(), path.c_str(), nullptr);
  if (read.code != heif_error_Ok) {
    return std::unexpected(DecodeError{"failed to open HEIC: " + shown, error_text(read)});
  }
  heif_image_handle* handle = nullptr;
  const heif_error primary = heif_context_get_primary_image_handle(opened.context.get(), &handle);
  // Owned before the code is tested, so a handle is released on the error return too.
  opened.handle.reset(handle);
  if (primary.code != heif_error_Ok || !opened.handle) {
    return std::unexpected(
        DecodeError{"failed to read HEIC primary handle: " + shown, error_text(primary)});
  }
  return opened;
}

}  // namespace

Result<DecodedImage, DecodeError> decode_heic(const std::filesystem::path& path, unsigned threads) {
  // Refused before libheif starts, because the later messages embed the path as it is; quoted_path
  // makes this one printable.
  if (!is_valid_utf8(path.native())) {
    return std::unexpected(DecodeError{
        "HEIC 경로를 UTF-8로 변환할 수 없습니다: " + quoted_path(path.native()), std::nullopt});
  }
  const std::string shown = path.native();
  HeifLibrary library;  // declared first, so it ends after the context, handle and image
  if (library.error().code != heif_error_Ok) {
    return std::unexpected(
        DecodeError{"failed to open HEIC: " + shown, error_text(library.error())});
  }
  auto opened = TRY(open_primary(path, shown));
  // libheif's 0 is the calling thread alone, its 1 one thread besides.
  if (threads == 1) heif_context_set_max_decoding_threads(opened.context.get(), 0);
  if (threads > 1) {
    heif_context_set_max_decoding_threads(opened.context.get(), static_cast<int>(threads));
  }

  // Untrusted files may claim any size; the general decoder's memory limit
  // holds here too, checked before libheif allocates the pixels.
  const std::uint64_t claimed = std::uint64_t(heif_image_handle_get_width(opened.handle.get())) *
                                std::uint64_t(heif_image_handle_get_height(opened.handle.get())) *
                                4;
  // Four bytes per pixel, multiplied in 64 bits: 40,000 x 30,000 needs 4,800,000,000 bytes, which
  // would wrap in 32 bits and slip under the limit. A picture of exactly the limit passes.
  if (claimed > kMaxDecodedImageBytes) {
    return std::unexpected(DecodeError{"failed to decode HEIC: " + shown,
                                       "the image needs " + std::to_string(claimed) +
                                           " bytes, more than the limit of " +
                                           std::to_string(kMaxDecodedImageBytes)});
  }
  heif_image* raw = nullptr;
  // Asking for interleaved RGBA gives one plane with four bytes per pixel whatever the file
  // stores, which is what lets the rows be copied whole at the end.
  const heif_error decoded = heif_decode_image(opened.handle.get(), &raw, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGBA, nullptr);
  // Takes ownership before the result is looked at, so each return below releases the image.
  ImagePtr image(raw);
  if (decoded.code != heif_error_Ok || !image) {
    return std::unexpected(DecodeError{"failed to decode HEIC: " + shown, error_text(decoded)});
  }
  const int width = heif_image_get_primary_width(image.get());
  const int height = heif_image_get_primary_height(image.get());
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr) {
    return std::unexpected(DecodeError{"HEIC interleaved RGBA plane이 없습니다", std::nullopt});
  }
  // The plane's own size, to be sure every row we copy lies inside it.
  const int plane_width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int plane_height = heif_image_get_height(image.get(), heif_channel_interleaved);
  // A negative width counts as 0 here, since the cast would turn it into a huge size; the next
  // check refuses it anyway.
  const size_t row_bytes = static_cast<size_t>(width < 0 ? 0 : width) * 4;
  // The stride may exceed the row but not fall short of it: 100 pixels need 400 bytes, so a stride
  // of 448 is accepted and one of 396 is not.
  const bool fits = width >= 0 && height >= 0 && width <= plane_width && height <= plane_height &&
                    stride >= 0 && row_bytes <= static_cast<size_t>(stride);
  if (!fits) return std::unexpected(DecodeError{"HEIC 픽셀 버퍼 크기 불일치", std::nullopt});
  // A picture without a pixel has nothing to show, and an empty buffer nothing to copy into.
  if (width == 0 || height == 0) {
    return std::unexpected(DecodeError{
        "failed to decode HEIC: " + shown,
        "the image is " + std::to_string(width) + "x" + std::to_string(height) + " pixels"});
  }

  DecodedImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.layout = PixelLayout::Rgba8;
  out.pixels.resize(row_bytes * static_cast<size_t>(height));
  // Rows are read a stride apart and written row_bytes apart, which drops libheif's padding: with
  // a stride of 448 and rows of 400 bytes, row 2 is read from byte 896 and written at byte 800.
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.pixels.data() + static_cast<size_t>(y) * row_bytes,
                plane + static_cast<size_t>(y) * static_cast<size_t>(stride), row_bytes);
  }
  return out;
}

// Repeats the decoder's checks on path, library and limit, so that a size is not reported for a
// picture decode_heic would turn away up front.
std::optional<PixelSize> heic_upright_size(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return std::nullopt;
  HeifLibrary library;
  if (library.error().code != heif_error_Ok) return std::nullopt;
  auto opened = open_primary(path, path.native());
  if (!opened) return std::nullopt;
  // The handle's size is the decoded one: after the rotation, mirror and crop.
  const int width = heif_image_handle_get_width(opened->handle.get());
  const int height = heif_image_handle_get_height(opened->handle.get());
  // The signs are tested first: a negative value cast to 64 bits would be enormous, and the
  // product could wrap to something small.
  if (width <= 0 || height <= 0 ||
      std::uint64_t(width) * std::uint64_t(height) * 4 > kMaxDecodedImageBytes) {
    return std::nullopt;
  }
  return PixelSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

// Unlike the other two entry points, this one also tries a path that is not UTF-8; the message
// from open_primary is dropped here.
std::optional<std::vector<std::uint8_t>> read_heif_exif(const std::filesystem::path& path) {
  HeifLibrary library;
  if (library.error().code != heif_error_Ok) return std::nullopt;
  auto opened = open_primary(path, path.native());
  if (!opened) return std::nullopt;
  heif_item_id id = 0;
  // There is room for one ID, so with several Exif items only the first one listed is read.
  if (heif_image_handle_get_list_of_metadata_block_IDs(opened->handle.get(), "Exif", &id, 1) < 1) {
    return std::nullopt;
  }
  const size_t size = heif_image_handle_get_metadata_size(opened->handle.get(), id);
  // An item cannot be larger than the file that holds it; a claim beyond that is damage.
  std::error_code error;
  const std::uintmax_t file_size = std::filesystem::file_size(path, error);
  // Runs before the buffer is allocated, so a false size cannot claim memory. At least 4 bytes
  // must be there for the offset field, which also keeps size - 4 below from wrapping.
  if (size < 4 || error || size > file_size) return std::nullopt;
  std::vector<std::uint8_t> item(size);
  if (heif_image_handle_get_metadata(opened->handle.get(), id, item.data()).code != heif_error_Ok) {
    return std::nullopt;
  }
  // The item starts with the big-endian offset of the TIFF header after these 4 bytes.
  const std::uint32_t offset = (std::uint32_t{item[0]} << 24) | (std::uint32_t{item[1]} << 16) |
                               (std::uint32_t{item[2]} << 8) | std::uint32_t{item[3]};
  // An offset equal to size - 4 is let through and gives an empty vector, so callers can receive a
  // result without bytes.
  if (offset > size - 4) return std::nullopt;
  // The offset counts from behind its own field: an offset of 6, as when "Exif" and two NULs come
  // first, removes 10 bytes and leaves the byte-order mark in front.
  item.erase(item.begin(), item.begin() + 4 + offset);
  return item;
}

}  // namespace tovanel
