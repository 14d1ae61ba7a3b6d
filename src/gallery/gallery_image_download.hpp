#pragma once
// One picture of a gallery search saved into its category folder. The body
// goes to a hidden file beside the final name and takes that name only when
// it arrived whole and begins as a JPEG, PNG or WebP file, so a cut-off or
// false download never passes for a gallery image.
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "gallery/openverse_search.hpp"

namespace tovanel {

inline constexpr const char* kGalleryImageDownloadFailed = "GALLERY_IMAGE_DOWNLOAD_FAILED";
inline constexpr const char* kGalleryImageSaveFailed = "GALLERY_IMAGE_SAVE_FAILED";

// The record's `filetype` in ASCII lower case when it is jpg, jpeg, png or
// webp; "jpg" otherwise and without one. The bytes are never converted.
std::string gallery_image_extension(const OpenverseImage& image);

// Whether `leading` (the first bytes of a body) starts as JPEG, PNG or WebP.
bool has_gallery_image_signature(std::string_view leading);

// GET `url` with the gallery client (bodies up to its limit, 64 MiB) into
// `folder`/`file_name`, replacing a file of that name only on success.
// GALLERY_IMAGE_DOWNLOAD_FAILED with `url` and `error` (no reply, a body cut
// off or too large, not a picture) or `url` and `status`; GALLERY_IMAGE_SAVE_FAILED
// with `error` when the file cannot be written.
Result<std::filesystem::path, CommandError> download_gallery_image(
    HttpClient& client, std::string_view url, const std::filesystem::path& folder,
    std::string_view file_name);

// "[gallery] " + the message, escaped as log lines are, + a line feed.
void write_gallery_log(std::ostream& out, std::string_view message);

}  // namespace tovanel
