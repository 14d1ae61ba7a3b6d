#pragma once
// Fetching one stored object into a group's cache folders: by its key (a
// presigned, public or plain endpoint address) or from the address the
// backend gave.
#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/http_client.hpp"
#include "common/pending_file.hpp"
#include "common/result.hpp"
#include "storage/data_dirs.hpp"
#include "storage/object_store/object_store_config.hpp"

namespace tovanel {

// Larger bodies are refused rather than held in memory and written.
inline constexpr std::size_t kMaxObjectBytes = std::size_t{64} * 1024 * 1024;
inline constexpr std::chrono::seconds kPresignExpiry{900};

inline constexpr std::string_view kObjectNoSource =
    "다운로드할 Wasabi 객체 키 또는 URL이 없습니다.";
inline constexpr std::string_view kObjectNoEndpointHost = "WASABI_ENDPOINT에 호스트가 없습니다.";
inline constexpr std::string_view kObjectRequestFailed = "이미지 다운로드 요청에 실패했습니다: ";
inline constexpr std::string_view kObjectNotOk =
    "이미지 다운로드가 성공하지 못했습니다. 응답 코드: ";
inline constexpr std::string_view kObjectReadFailed = "이미지 본문을 읽지 못했습니다: ";
inline constexpr std::string_view kObjectCacheDirFailed =
    "이미지 캐시 디렉터리를 준비하지 못했습니다: ";
inline constexpr std::string_view kObjectSaveFailed = "이미지를 저장하지 못했습니다: ";

struct ObjectAddress {
  std::string url;
  std::optional<std::string> object_key;  // trimmed; none when the remote address is used
};

struct DownloadedObject {
  std::filesystem::path local_path;
  std::string url;
  std::optional<std::string> object_key;
};

// The presigned address of `key` at the configured endpoint, valid for 900 s.
Result<std::string, std::string> presign_object_url(const ObjectStoreConfig& config,
                                                    std::string_view key, const Clock& clock);

// The address a download requests, or message 1 or 2.
Result<ObjectAddress, std::string> choose_object_address(const ObjectStoreConfig& config,
                                                         std::optional<std::string_view> object_key,
                                                         std::optional<std::string_view> remote_url,
                                                         const Clock& clock);

// Every extension a downloaded object's file can have.
inline constexpr std::array<std::string_view, 4> kObjectFileExtensions{"jpg", "png", "webp",
                                                                       "heic"};

// "png", "webp", "heic" or "jpg" by the Content-Type value.
std::string_view object_file_extension(std::string_view content_type);
// The value when it is TAB and printable ASCII only, else empty.
std::string printable_content_type(std::string_view content_type);

// Writes a 0600 temporary file beside the target and renames it.
Result<std::filesystem::path, std::string> save_object_body(const std::filesystem::path& folder,
                                                            std::string_view file_name,
                                                            std::string_view body);

struct ObjectDownloadRequest {
  const AppDataDirs& dirs;
  std::string_view user_id;
  std::string_view group_id;
  std::string_view folder_name;
  std::string_view file_stem;
  std::optional<std::string_view> object_key;
  std::optional<std::string_view> remote_url;
};

// Where a download's body goes as it arrives: a 0600 temporary file in the
// target folder, made with the folder at the first byte, put in place under
// the name the reply's type gives once the body is whole. It must stay where
// it is while its stream is in use.
class ObjectBodyFile {
 public:
  // Keeps a copy of the names; `request.dirs` must outlive it.
  explicit ObjectBodyFile(const ObjectDownloadRequest& request);
  ObjectBodyFile(const ObjectBodyFile&) = delete;
  ObjectBodyFile& operator=(const ObjectBodyFile&) = delete;

  const BodyStream& stream() const { return stream_; }
  // The saved file, or the message for what went wrong (3 to 7).
  Result<std::filesystem::path, std::string> finish(Result<HttpResponse, HttpFailure> reply);

 private:
  bool take(std::span<const char> bytes);

  const AppDataDirs& dirs_;
  std::string user_id_;
  std::string group_id_;
  std::string folder_name_;
  std::string file_name_stem_;  // sanitised
  std::filesystem::path folder_;
  std::optional<PendingFile> file_;
  std::optional<std::string> failure_;  // message 6 or 7, when the body could not be kept
  BodyStream stream_;
};

// One GET with the caller's client; every failure is one of the seven messages.
// The body streams to its file; one cut off or over kMaxObjectBytes is message 5.
// Clients made for downloads take the configuration source's rule for plain
// http: the address is the backend's word or made from the store's, so it must
// not reach this machine's services.
Result<DownloadedObject, std::string> download_storage_object(const ObjectStoreConfig& config,
                                                              HttpClient& client,
                                                              const ObjectDownloadRequest& request,
                                                              const Clock& clock);

}  // namespace tovanel
