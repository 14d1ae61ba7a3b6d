/*
 * Turns the channel's JSON into an UpdateRelease and, after the download, compares that release
 * with the comment signed along with the package. Parsing takes the entry of kUpdatePlatform plus
 * the document's common fields, and tells a document without such an entry (no release) from a
 * broken one (a failure). The later check gets the parsed release and the running version, so
 * versions are compared as parsed values, not as text.
 */
#include "update/update_manifest.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/failure_of.hpp"
#include "common/result.hpp"

namespace tovanel {

namespace {

// A member of another type counts as missing: "version": 3 fails like no version at all, and a
// numeric "notes" becomes empty text.
std::optional<std::string> text_member(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Prints the parsed numbers, which lets a reason name the signed version without quoting the
// comment.
std::string version_text(const SemanticVersion& version) {
  return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

}  // namespace

Result<void, std::string> check_signed_package_comment(std::string_view comment,
                                                       const UpdateRelease& release,
                                                       const SemanticVersion& running) {
  // For "tovanel-desktop 1.4.0 linux-x86_64" the spaces are at 15 and 21, so the version is the 5
  // characters from 16.
  const auto first = comment.find(' ');
  const auto second = first == std::string_view::npos ? first : comment.find(' ', first + 1);
  const auto malformed = [] {
    return std::unexpected(fmt::format("the signature's trusted comment is not \"{} <version> {}\"",
                                       kPackageName, kUpdatePlatform));
  };
  if (second == std::string_view::npos || comment.substr(0, first) != kPackageName) {
    return malformed();
  }
  const auto signed_version = parse_semantic_version(comment.substr(first + 1, second - first - 1));
  if (!signed_version) return malformed();
  // Everything after the second space is compared, so extra words behind the platform are refused
  // too.
  if (comment.substr(second + 1) != kUpdatePlatform) {
    return std::unexpected(
        fmt::format("the package is not signed for the platform {}", kUpdatePlatform));
  }
  if (*signed_version != release.version) {
    return std::unexpected(
        fmt::format("the package is signed as version {}, the release document names {}",
                    version_text(*signed_version), version_text(release.version)));
  }
  // Equality with the release is already settled; this refuses a reinstall or a downgrade without
  // relying on an earlier is_update test.
  if (*signed_version <= running) {
    return std::unexpected(fmt::format("the package's version {} is not newer than the running {}",
                                       version_text(*signed_version), version_text(running)));
  }
  return {};
}

Result<std::optional<UpdateRelease>, std::string> parse_update_manifest(std::string_view body) {
  const auto document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) {
    return std::unexpected(std::string("the release document is not a JSON object"));
  }
  UpdateRelease release;
  const auto version = text_member(document, "version");
  if (!version) return std::unexpected(std::string("the release document has no version"));
  auto parsed = TRY(parse_semantic_version(*version));
  release.version_text = *version;
  release.version = parsed;
  release.notes = text_member(document, "notes").value_or("");
  release.pub_date = text_member(document, "pub_date").value_or("");

  const auto platforms = document.find("platforms");
  // An absent platform is an ordinary answer, but the version has been checked by now, so a
  // document without one fails in either case.
  if (platforms == document.end()) return std::nullopt;
  if (!platforms->is_object()) {
    return std::unexpected(std::string("the release document's platforms are no object"));
  }
  const auto entry = platforms->find(kUpdatePlatform);
  if (entry == platforms->end()) return std::nullopt;
  if (!entry->is_object()) {
    return std::unexpected(std::string("the release document's entry is no object"));
  }
  auto url = text_member(*entry, "url");
  auto signature = text_member(*entry, "signature");
  if (!url || !signature) {
    return std::unexpected(std::string("the release document's entry lacks url or signature"));
  }
  release.url = std::move(*url);
  release.signature = std::move(*signature);
  release.raw_json = document.dump();
  return release;
}

}  // namespace tovanel
