/*
 * Brings each group's cover onto disk and turns covers on disk into data: addresses for the pages.
 * sync_group_covers takes the groups one after another: a cover file that is still there ends the
 * work for that group, otherwise the object store is tried and after it a plain fetch of
 * cover_url. Both routes end by setting local_cover_path, and hydrate_cover_data_urls starts from
 * that field, so it has to run after the sync for a new cover to show. Neither function returns a
 * result: a cover that fails leaves its group as it was, and the loop goes on.
 */
#include "sync/group_covers.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "common/base64.hpp"
#include "common/command_error.hpp"
#include "common/log_file.hpp"
#include "common/result.hpp"
#include "common/unicode_case.hpp"
#include "common/utf8_text.hpp"
#include "storage/object_store/object_store.hpp"

namespace tovanel {

namespace {

namespace fs = std::filesystem;

// The size is asked first so that a huge file is never loaded. Exactly 8 MiB (8388608 bytes) still
// passes, one byte more gives none. An empty file gives an empty string, which is not the same as
// none.
std::optional<std::string> read_small_file(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error || size > kMaxCoverDataUrlBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file may have grown since it was measured.
  if (in.bad() || bytes.size() > kMaxCoverDataUrlBytes) return std::nullopt;
  return bytes;
}

std::string_view yes_no(bool value) {
  return value ? "true" : "false";
}

// An unset public_base_url is written as empty text, so in this line it looks the same as one that
// is set but empty.
std::string config_line(const std::optional<ObjectStoreConfig>& config) {
  if (!config) return "wasabi_config missing";
  // The credentials' values never reach the log.
  return "wasabi_config endpoint=" + config->endpoint + " region=" + config->region +
         " bucket=" + config->bucket + " public_base_url=" + config->public_base_url.value_or("") +
         " has_access_key=" + std::string(yes_no(config->access_key.has_value())) +
         " has_secret_key=" + std::string(yes_no(config->secret_key.has_value()));
}

std::string path_text(const fs::path& path) {
  return utf8_lossy(path.native());
}

struct DirectCover {
  std::string content_type;
  fs::path path;
};

// Needs group.cover_url to be set: it is dereferenced without a check, and the caller tests it
// first. The steps run from reply to status, body, folder and file, each with an error code of its
// own, and nothing touches the disk until the reply has passed its checks.
Result<DirectCover, CommandError> download_cover_directly(HttpClient& client,
                                                          const AppDataDirs& dirs,
                                                          std::string_view user_id,
                                                          const GroupSummary& group) {
  auto response = client.fetch(*group.cover_url);
  if (!response) {
    const HttpFailure& failure = response.error();
    // When the body breaks off under an error status, the status is the more useful news. A 404
    // with a cut body is reported as not OK with status 404, a 200 with a cut body as a failed
    // read, and a failure before the body as a failed download.
    if (failure.while_reading_body && !is_success_status(failure.status)) {
      return std::unexpected(
          CommandError("AUTH_GROUP_COVER_DOWNLOAD_NOT_OK")
              .with_param_u16("status", static_cast<std::uint16_t>(failure.status)));
    }
    // A body cut off or over the size limit fails as the body's read.
    return std::unexpected(CommandError(failure.while_reading_body
                                            ? "AUTH_GROUP_COVER_READ_FAILED"
                                            : "AUTH_GROUP_COVER_DOWNLOAD_FAILED")
                               .with_param("error", failure.text));
  }
  if (!is_success_status(response->status)) {
    return std::unexpected(
        CommandError("AUTH_GROUP_COVER_DOWNLOAD_NOT_OK")
            .with_param_u16("status", static_cast<std::uint16_t>(response->status)));
  }
  std::string content_type = printable_content_type(response->content_type);
  // The file is named by the content type of the reply, not by the ending of the address.
  // cover_media_type later reads the type back from this extension alone.
  const std::string_view extension = object_file_extension(content_type);
  // An empty body is refused even under a success status. Once saved, it would count as a present
  // cover on the next run, because sync_group_covers looks only at whether the file exists.
  if (response->body.empty() || response->body.size() > kMaxObjectBytes) {
    return std::unexpected(CommandError("AUTH_GROUP_COVER_READ_FAILED")
                               .with_param("error", response->body.empty()
                                                        ? "the reply has no body"
                                                        : "the reply is larger than 64 MiB"));
  }
  auto folder = user_data_dirs(dirs, user_id, group.group_id);
  if (!folder) {
    return std::unexpected(
        CommandError("AUTH_GROUP_COVER_CACHE_DIR_FAILED").with_param("error", folder.error()));
  }
  auto saved =
      save_object_body(*folder / "covers", "cover." + std::string(extension), response->body);
  if (!saved) {
    return std::unexpected(
        CommandError("AUTH_GROUP_COVER_SAVE_FAILED").with_param("error", saved.error()));
  }
  return DirectCover{std::move(content_type), std::move(*saved)};
}

}  // namespace

// Edits `groups` in place. local_cover_path changes only after a file has been saved, so each
// early `continue` leaves the group with the text it came with.
void sync_group_covers(const std::optional<ObjectStoreConfig>& config, HttpClient& client,
                       const AppDataDirs& dirs, std::string_view user_id,
                       std::vector<GroupSummary>& groups, const Clock& clock) {
  const auto log = [&](const std::string& message) {
    append_group_cover_log(dirs.logs, message, clock);
  };
  log(config_line(config));
  for (auto& group : groups) {
    const std::string prefix = "group_id=" + group.group_id + " cover_status=";
    if (group.local_cover_path) {
      // The error_code form keeps a bad path from throwing. A path that cannot be examined, for
      // lack of permission for example, counts as missing and leads to a new download.
      std::error_code error;
      const auto status = fs::status(fs::path(*group.local_cover_path), error);
      if (!error && fs::exists(status)) {
        log(prefix + "already_present local_cover_path=" + *group.local_cover_path);
        continue;
      }
    }
    log(prefix + "attempt cover_url_present=" + std::string(yes_no(group.cover_url.has_value())) +
        " cover_object_key_present=" + std::string(yes_no(group.cover_object_key.has_value())));
    if (config) {
      // The folder and file stem are the same "covers" and "cover" that the direct route uses, so
      // change them in both places or the two routes will part.
      auto got = download_storage_object(*config, client,
                                         ObjectDownloadRequest{.dirs = dirs,
                                                               .user_id = user_id,
                                                               .group_id = group.group_id,
                                                               .folder_name = "covers",
                                                               .file_stem = "cover",
                                                               .object_key = group.cover_object_key,
                                                               .remote_url = group.cover_url},
                                         clock);
      if (got) {
        group.local_cover_path = path_text(got->local_path);
        log(prefix + "downloaded local_cover_path=" + *group.local_cover_path);
        continue;
      }
      log(prefix + "wasabi_download_failed error=" + got.error());
    } else {
      log(prefix + "wasabi_config_missing");
    }
    // Reached when the store failed or has no configuration. This test also keeps
    // download_cover_directly from dereferencing an empty cover_url.
    if (!group.cover_url) {
      log(prefix + "no_download_source");
      continue;
    }
    auto direct = download_cover_directly(client, dirs, user_id, group);
    if (!direct) {
      log(prefix + "direct_download_failed error=" + command_error_to_json(direct.error()));
      continue;
    }
    const std::string path = path_text(direct->path);
    log(prefix + "response_saved content_type=" + direct->content_type +
        " local_cover_path=" + path);
    group.local_cover_path = path;
    log(prefix + "direct_downloaded local_cover_path=" + path);
  }
}

// The case of the extension does not matter: "cover.PNG" gives image/png. Any other ending, or
// none, gives image/jpeg; the content of the file is not looked at.
std::string_view cover_media_type(const fs::path& path) {
  const std::string extension = ascii_lower(path.extension().string());
  if (extension == ".png") return "image/png";
  if (extension == ".webp") return "image/webp";
  return "image/jpeg";
}

void hydrate_cover_data_urls(std::vector<GroupSummary>& groups) {
  for (auto& group : groups) {
    if (!group.local_cover_path) continue;
    const fs::path path(*group.local_cover_path);
    const auto bytes = read_small_file(path);
    if (!bytes) continue;
    std::string url = "data:";
    url += cover_media_type(path);
    url += ";base64,";
    // Base64 makes four characters of every three bytes, so a file at the 8 MiB limit becomes
    // about 11.2 million characters. The span only borrows `bytes`, which lives until the end of
    // this turn of the loop.
    url += base64_encode(
        std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
    group.local_cover_data_url = std::move(url);
  }
}

void append_group_cover_log(const fs::path& logs, std::string_view message, const Clock& clock) {
  append_log_line(logs, "group_cover_sync.log", message, clock);
}

}  // namespace tovanel
