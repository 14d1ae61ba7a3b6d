// The decoding facade over every format it reads. The first byte picks the
// file's extension (HEIC and HEIF go by extension, the rest by signature),
// the remaining bytes are the file.
#include <array>
#include <string_view>

#include "fuzz_input.hpp"
#include "imaging/image_decoding.hpp"

namespace {

constexpr std::array<std::string_view, 10> kExtensions = {"jpg", "png", "gif",  "webp", "tif",
                                                          "bmp", "ico", "heic", "heif", "bin"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  if (size < 1) return 0;
  const auto path =
      fuzz::scratch_folder() / ("input." + std::string(kExtensions[data[0] % kExtensions.size()]));
  testing::write_file(path, std::string(fuzz::as_text(data + 1, size - 1)));
  const auto image = decode_image_file(path);
  if (!image) return 0;
  if (image->width == 0 || image->height == 0) fuzz::fail("decoded an empty picture");
  const std::uint64_t bytes =
      std::uint64_t{image->width} * image->height * bytes_per_pixel(image->layout);
  if (image->pixels.size() != bytes) fuzz::fail("pixel buffer does not match the size");
  if (bytes > kMaxDecodedImageBytes) fuzz::fail("decoded past the memory limit");
  return 0;
}
