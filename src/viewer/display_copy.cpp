/*
 * Gives the webview a PNG to show in place of a picture it cannot draw. The copy's name is derived
 * from path and write time, so finding the file is the whole cache lookup: a source written again
 * in a later second gets another name and a new copy, while the old one is left in the folder.
 */
#include "viewer/display_copy.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "common/failure_of.hpp"
#include "common/hex.hpp"
#include "common/local_path_text.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "common/sha256.hpp"
#include "common/utf8_text.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/picture_extensions.hpp"
#include "imaging/png_encoder.hpp"
#include "storage/data_dirs.hpp"

namespace tovanel {

namespace fs = std::filesystem;

bool webview_draws_itself(const fs::path& path) {
  return has_picture_extension(path, kWebviewPictureExtensions);
}

std::string display_copy_name(std::string_view path_text, std::uint64_t modified_seconds) {
  std::string input(path_text);
  // Lowest byte first: a time of 0x0102 appends 02, 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) {
    input.push_back(static_cast<char>((modified_seconds >> (8 * i)) & 0xFF));
  }
  const Sha256Digest digest = sha256(input);
  return hex_lower(std::span(digest).first<8>()) + ".png";
}

std::uint64_t last_write_seconds(const fs::path& path) {
  struct stat info {};
  // 0 still yields a usable name, so an unreadable time does not stop the copy.
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec);
}

Result<std::string, std::string> make_viewer_preview(AppContext& app, const std::string& source,
                                                     const ImageDecoder& decode) {
  auto dirs = TRY(app_data_dirs(app.env, app.package));
  const fs::path folder = dirs.users / "viewer_preview";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(utf8_lossy(folder.native()) + ": " + error.message());

  const std::string name = display_copy_name(local_path_text(source), last_write_seconds(source));
  const fs::path copy = folder / name;
  std::string copy_text = utf8_lossy(copy.native());
  if (fs::exists(copy, error)) return copy_text;

  auto image = decode(source);
  if (!image) return std::unexpected(std::move(image.error().message));
  // Pending and final file share a folder, so the commit can be a rename within one file system; a
  // failed write_png returns before it and leaves the final name free.
  auto pending = TRY(PendingFile::create(folder, name));
  TRY(write_png(*image, pending.fd()));
  TRY(pending.commit(copy));
  return copy_text;
}

}  // namespace tovanel
