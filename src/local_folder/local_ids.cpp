/*
 * Derives stable ids by hashing paths. A file path is first cut down to the part below its folder,
 * so photo ids depend on the group id and that part. Normal photo ids ignore letter case, while
 * twin ids hash the exact bytes to tell such files apart.
 */
#include "local_folder/local_ids.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "common/local_path_text.hpp"
#include "common/sha256.hpp"
#include "common/unicode_case.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {

namespace {

// Ids are case-blind for every script, and invalid bytes hash as U+FFFD.
std::string lower_path_text(std::string_view path) {
  return unicode_lower(utf8_lossy(path));
}

// The first 8 bytes of the SHA-256 of `text`, as 16 lower-case hex digits.
std::string short_digest(std::string_view text) {
  const Sha256Digest digest = sha256(text);
  return hex_lower(std::span(digest).first<8>());
}

// `text` points into the path given to `components`, so that string must outlive the list.
struct Component {
  std::string_view text;
  std::size_t begin = 0;  // offset in the whole path
};

// The root "/" counts as a component of its own; repeated separators none.
std::vector<Component> components(std::string_view path) {
  // "/a//b" gives "/" at 0, "a" at 1 and "b" at 4; the empty part between the two separators is
  // dropped.
  std::vector<Component> out;
  std::size_t at = 0;
  if (path.starts_with('/')) {
    out.push_back({path.substr(0, 1), 0});
    at = 1;
  }
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) out.push_back({path.substr(at, end - at), at});
    at = end + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string_view> path_below_folder(std::string_view folder_path,
                                                  std::string_view file_path) {
  const auto folder = components(folder_path);
  const auto file = components(file_path);
  if (file.size() < folder.size()) return std::nullopt;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    // Whole components are compared, so "/pics" does not contain "/pics2/a.jpg".
    if (folder[i].text != file[i].text) return std::nullopt;
  }
  if (file.size() == folder.size()) return std::string_view();
  // The cut is made at the offset in the original text: "/pics/" and "/pics//a/b.jpg" give
  // "a/b.jpg".
  return file_path.substr(file[folder.size()].begin);
}

std::string local_group_id(std::string_view folder_path) {
  return "local-" + short_digest(unicode_lower(local_path_text(folder_path)));
}

std::string local_photo_id(std::string_view group_id, std::string_view folder_path,
                           std::string_view file_path) {
  // For group "local-x", folder "/pics" and file "/pics/Sub/A.JPG" the hashed text is
  // "local-x/sub/a.jpg".
  const std::string_view relative = path_below_folder(folder_path, file_path).value_or(file_path);
  std::string hashed(group_id);
  hashed += '/';
  hashed += lower_path_text(relative);
  return std::string(group_id) + "-" + short_digest(hashed);
}

std::string local_twin_photo_id(std::string_view group_id, std::string_view folder_path,
                                std::string_view file_path, unsigned attempt) {
  const std::string_view relative = path_below_folder(folder_path, file_path).value_or(file_path);
  std::string hashed(group_id);
  // This must be a character: appending the literal "\0" as a C string would add nothing.
  hashed += '\0';
  hashed += relative;
  // Attempt 0 adds no suffix; attempt 1 adds a NUL and "1", which gives a fresh id when the first
  // is taken.
  if (attempt > 0) {
    hashed += '\0';
    hashed += std::to_string(attempt);
  }
  return std::string(group_id) + "-" + short_digest(hashed);
}

}  // namespace tovanel
