#pragma once
// What the print outputs write: the page over paper white as RGB, and the
// temporary files they leave for the PDF viewer.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/environment.hpp"
#include "common/result.hpp"
#include "imaging/decoded_image.hpp"
#include "print/print_page.hpp"

namespace tovanel {

// c x a/255 + 255 x (1 - a/255) per channel, rounded: cut corners and
// translucent frames print as the preview shows them on paper.
DecodedImage flatten_on_white(const PrintPage& page);

// $TMPDIR, else /tmp.
std::filesystem::path temporary_folder(const Environment& env);

using RandomNumber = std::function<std::uint32_t()>;
// From the operating system's generator.
RandomNumber system_random_number();

using OutputWriter = std::function<Result<void, std::string>(int fd)>;

// Creates `folder` / (prefix + n + suffix) exclusively with mode 0600, n a
// number from `random` drawn again while the name is taken, and lets `write`
// fill it. The file stays once written; a failed write removes it. Replies
// the file's path.
Result<std::filesystem::path, std::string> write_new_temporary_file(
    const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix,
    const RandomNumber& random, const OutputWriter& write);

}  // namespace tovanel
