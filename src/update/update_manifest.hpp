#pragma once
// The release document the update channel serves, and which release counts as
// an update for this machine.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/semantic_version.hpp"

namespace tovanel {

inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
// The first word of a package's signed comment.
inline constexpr std::string_view kPackageName = "tovanel-desktop";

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
Result<std::optional<UpdateRelease>, std::string> parse_update_manifest(std::string_view body);

// Only a strictly newer version is an update.
inline bool is_update(const UpdateRelease& release, const SemanticVersion& running) {
  return release.version > running;
}

// Whether a verified signature's trusted comment is "tovanel-desktop <version>
// linux-x86_64" with the release's version, newer than `running`. Without the
// version under the signature, an older package signed by the same key could
// be offered under a newer document. The reason never quotes the comment.
Result<void, std::string> check_signed_package_comment(std::string_view comment,
                                                       const UpdateRelease& release,
                                                       const SemanticVersion& running);

}  // namespace tovanel
