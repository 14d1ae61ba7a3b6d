#pragma once
// The picture extensions each feature takes, in lower case. The lists differ
// on purpose, each being what its feature offers; keep them apart.
#include <array>
#include <filesystem>
#include <span>
#include <string_view>

namespace tovanel {

// The viewer opens every format the decoder reads.
inline constexpr std::array<std::string_view, 11> kViewerPictureExtensions = {
    "jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff", "ico", "heic", "heif"};
// Of those, the webview draws these itself; the viewer converts the others.
inline constexpr std::array<std::string_view, 7> kWebviewPictureExtensions = {
    "jpg", "jpeg", "png", "webp", "bmp", "gif", "ico"};
// Local folders take the photo formats of cameras and phones.
inline constexpr std::array<std::string_view, 6> kLocalFolderPictureExtensions = {
    "jpg", "jpeg", "png", "webp", "heic", "heif"};
// The starter gallery keeps the web formats its pictures come in.
inline constexpr std::array<std::string_view, 4> kGalleryPictureExtensions = {"jpg", "jpeg", "png",
                                                                              "webp"};

bool is_picture_extension(std::string_view lower_extension,
                          std::span<const std::string_view> extensions);
// True when the file name's extension (as image_file_extension reads it) is
// one of `extensions`. Looks at the name only.
bool has_picture_extension(const std::filesystem::path& path,
                           std::span<const std::string_view> extensions);

}  // namespace tovanel
