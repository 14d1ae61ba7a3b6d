/*
 * Streams one picture into a pending file and gives it its final name only after every check has
 * passed. The client calls `start` and then `chunk`, which share the pending file, the first bytes
 * and any save error with the code after the request. Those checks run in a fixed order: local
 * save errors, the transfer, the status, the file's presence, the signature, and last the commit.
 */
#include "gallery/gallery_image_download.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <span>

#include "common/log_file.hpp"
#include "common/pending_file.hpp"
#include "common/unicode_case.hpp"
#include "common/write_all.hpp"
#include "imaging/picture_extensions.hpp"

namespace tovanel {

namespace {

// Enough of the body to tell the three formats apart: WebP needs twelve.
constexpr std::size_t kSignatureBytes = 12;

CommandError download_failed(std::string_view url, std::string_view error) {
  return CommandError(kGalleryImageDownloadFailed)
      .with_param_str("url", url)
      .with_param_str("error", error);
}

CommandError save_failed(std::string_view error) {
  return CommandError(kGalleryImageSaveFailed).with_param_str("error", error);
}

}  // namespace

// Rests on the record's claim alone, as the name is needed before the download; the signature
// check later accepts any of the three formats whatever the extension says.
std::string gallery_image_extension(const OpenverseImage& image) {
  if (!image.filetype) return "jpg";
  std::string lower = ascii_lower(*image.filetype);
  if (is_picture_extension(lower, kGalleryPictureExtensions)) return lower;
  return "jpg";
}

// In WebP, bytes 4 to 7 hold a length that varies, so only "RIFF" at 0 and "WEBP" at 8 are
// compared. The size test comes first because substr(8, 4) throws on a text shorter than eight
// bytes.
bool has_gallery_image_signature(std::string_view leading) {
  return leading.starts_with("\xFF\xD8\xFF") || leading.starts_with("\x89PNG\r\n\x1A\n") ||
         (leading.size() >= 12 && leading.starts_with("RIFF") && leading.substr(8, 4) == "WEBP");
}

Result<std::filesystem::path, CommandError> download_gallery_image(
    HttpClient& client, std::string_view url, const std::filesystem::path& folder,
    std::string_view file_name) {
  // Made when a successful reply starts, so a refusal leaves nothing behind.
  std::optional<PendingFile> pending;
  // Set inside the callbacks, which can only answer true or false; it carries the actual reason
  // out to the checks after the request.
  std::optional<std::string> save_error;
  std::string leading;
  const BodyStream stream{
      .start =
          [&](std::optional<std::uint64_t>) {
            auto created = PendingFile::create(folder, file_name);
            if (created) {
              pending.emplace(std::move(*created));
            } else {
              save_error = std::move(created.error());
            }
          },
      .chunk =
          [&](std::span<const char> bytes) {
            // The file could not be created, so false is returned and none of the body is written.
            if (!pending) return false;
            // The body may arrive in pieces of any size, so the start is gathered across them: a
            // first piece of 5 bytes is kept whole, and the next adds just 7.
            if (leading.size() < kSignatureBytes) {
              leading.append(bytes.data(),
                             std::min(bytes.size(), kSignatureBytes - leading.size()));
            }
            if (auto wrote = write_all(pending->fd(), bytes); !wrote) {
              save_error = std::move(wrote.error());
              return false;
            }
            return true;
          },
  };
  auto reply = client.get_streamed(url, stream);
  // Tested before the reply: when `chunk` refuses bytes because of a disk error, the failed
  // transfer is only a consequence, and reporting it would blame the network.
  if (save_error) return std::unexpected(save_failed(*save_error));
  if (!reply) return std::unexpected(download_failed(url, reply.error().text));
  if (!is_success_status(reply->status)) {
    return std::unexpected(CommandError(kGalleryImageDownloadFailed)
                               .with_param_str("url", url)
                               .with_status(static_cast<std::uint64_t>(reply->status)));
  }
  // Covers a successful reply for which `start` never ran, so there is neither a file nor a save
  // error.
  if (!pending) return std::unexpected(save_failed("the file was not created"));
  // Even a complete, successful reply can be something else, such as an HTML page. It is refused
  // before the commit, so a file already under the final name stays untouched.
  if (!has_gallery_image_signature(leading)) {
    return std::unexpected(download_failed(url, "the reply is not a JPEG, PNG or WebP image"));
  }
  const std::filesystem::path target = folder / std::string(file_name);
  // The only step that touches the final name; each earlier return leaves it as it was.
  if (auto committed = pending->commit(target); !committed) {
    return std::unexpected(save_failed(committed.error()));
  }
  return target;
}

// Flushed line by line, so that a message is out even if the program stops soon after.
void write_gallery_log(std::ostream& out, std::string_view message) {
  out << "[gallery] " << escape_log_text(message) << '\n';
  out.flush();
}

}  // namespace tovanel
