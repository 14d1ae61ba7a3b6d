#include "update/update_manifest.hpp"

#include <nlohmann/json.hpp>

namespace tovanel {

namespace {

std::optional<std::string> text_member(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::expected<std::optional<UpdateRelease>, std::string> parse_update_manifest(
    std::string_view body) {
  const auto document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) {
    return std::unexpected(std::string("the release document is not a JSON object"));
  }
  UpdateRelease release;
  const auto version = text_member(document, "version");
  if (!version) return std::unexpected(std::string("the release document has no version"));
  auto parsed = parse_semantic_version(*version);
  if (!parsed) return std::unexpected(parsed.error());
  release.version_text = *version;
  release.version = *parsed;
  release.notes = text_member(document, "notes").value_or("");
  release.pub_date = text_member(document, "pub_date").value_or("");

  const auto platforms = document.find("platforms");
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
