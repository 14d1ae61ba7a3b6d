#pragma once
// The release document the update channel serves, and which release counts as
// an update for this machine.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/semantic_version.hpp"

namespace tovanel {

inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

struct UpdateRelease {
  std::string version_text;
  SemanticVersion version;
  std::string notes;      // may be empty
  std::string pub_date;   // as the document gives it; may be empty
  std::string url;        // the package
  std::string signature;  // the package's minisign signature file, in base64
  std::string raw_json;   // the whole document
};

// The release for this platform; none when the document has no entry for it.
// Fails on a document that is no JSON object or lacks a field it needs.
std::expected<std::optional<UpdateRelease>, std::string> parse_update_manifest(
    std::string_view body);

// Only a strictly newer version is an update.
inline bool is_update(const UpdateRelease& release, const SemanticVersion& running) {
  return release.version > running;
}

}  // namespace tovanel
