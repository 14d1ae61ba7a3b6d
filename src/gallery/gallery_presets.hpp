#pragma once
// The starter gallery's categories: the compiled-in manifest, its strict
// reader and the command that hands it to the page. Read anew on every use.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_error.hpp"
#include "common/json_text.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"

namespace tovanel {

inline constexpr const char* kGalleryPresetsParseFailed = "GALLERY_PRESETS_PARSE_FAILED";

// A cover entry; nothing reads its members, they travel to the page.
struct GalleryImage {
  std::string id;
  std::string unsplash_id;
  std::string filename;
  std::string author;
  std::string author_profile;

  friend bool operator==(const GalleryImage&, const GalleryImage&) = default;
};

struct GalleryCategory {
  std::string id;
  std::string name_i18n_key;
  std::string emoji;
  std::string accent_color;
  // Words separated by commas; empty when the manifest leaves it out.
  std::string search_keywords;
  std::vector<GalleryImage> images;

  friend bool operator==(const GalleryCategory&, const GalleryCategory&) = default;
};

struct GalleryPresets {
  std::uint32_t version = 0;
  std::string license_url;
  // Empty when the manifest leaves it out.
  std::string curator_note;
  std::vector<GalleryCategory> categories;

  friend bool operator==(const GalleryPresets&, const GalleryPresets&) = default;
};

// The manifest compiled into the program.
std::string_view gallery_manifest_text();

// Reads a manifest strictly: one JSON value and only white space after it;
// every record an object; a field given twice, a missing required field, a
// null and a wrong type all fail; unknown members are skipped whatever they
// hold. The message names the problem and where it is.
Result<GalleryPresets, std::string> parse_gallery_presets(
    std::string_view text = gallery_manifest_text());

// "GALLERY_PRESETS_PARSE_FAILED" with the reader's message as `error`.
CommandError gallery_presets_error(std::string_view message);

// Every member of every record in the manifest's order, empty texts included.
JsonText to_reply_json(const GalleryPresets& presets);

// The command: the compiled-in manifest, or its parse error.
Result<GalleryPresets, CommandError> load_gallery_presets(AppContext& app);

// The command's body over any manifest text.
Result<GalleryPresets, CommandError> load_gallery_presets_from(std::string_view text);

}  // namespace tovanel
