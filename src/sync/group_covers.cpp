#include "sync/group_covers.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "common/base64.hpp"
#include "common/log_file.hpp"

namespace tovanel {

namespace {

namespace fs = std::filesystem;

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

}  // namespace

std::string_view cover_media_type(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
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
    url += base64_encode(
        std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
    group.local_cover_data_url = std::move(url);
  }
}

void append_group_cover_log(const fs::path& logs, std::string_view message, const Clock& clock) {
  append_log_line(logs, "group_cover_sync.log", message, clock);
}

}  // namespace tovanel
