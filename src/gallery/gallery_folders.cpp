/*
 * Maps gallery categories to places on disk and tests what is there. Names are reduced to plain
 * ASCII before they become folders, and both the root and the category folder fall back to an
 * older name only when the current one is missing. The path functions only look and never create,
 * so their answer can change once a caller makes a folder. Errors while looking count as absence.
 */
#include "gallery/gallery_folders.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "common/utf8_text.hpp"
#include "imaging/image_decoding.hpp"
#include "imaging/picture_extensions.hpp"
#include "local_folder/folder_scan.hpp"

namespace tovanel {

namespace {

namespace fs = std::filesystem;

// Compares with fixed ASCII ranges, so the locale has no say and no byte of a multi-byte character
// passes.
bool kept_in_names(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// A link whose target is gone counts as missing, and so does a path that cannot be examined.
bool exists_following_links(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error) && !error;
}

bool is_regular_following_links(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && !error;
}

bool is_gallery_image_name(std::string_view name) {
  return has_picture_extension(name, kGalleryPictureExtensions);
}

}  // namespace

std::vector<GalleryCategory> select_gallery_categories(
    std::span<const std::string> ids, std::span<const GalleryCategory> categories) {
  std::vector<GalleryCategory> selected;
  for (const std::string& id : ids) {
    // A linear search that stops at the first match, so of two categories with one id the earlier
    // wins.
    const auto found =
        std::ranges::find_if(categories, [&](const GalleryCategory& c) { return c.id == id; });
    if (found != categories.end()) selected.push_back(*found);
  }
  return selected;
}

// Works on bytes but counts characters: "café" is five bytes in UTF-8 and becomes "caf_", with one
// underscore for the two bytes of its last letter.
std::string sanitize_ascii_name(std::string_view text) {
  // Ill-formed bytes count as one character each, as U+FFFD would.
  const std::string checked = utf8_lossy(text);
  std::string out;
  out.reserve(checked.size());
  for (const char c : checked) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept_in_names(c)) {
      out.push_back(c);
    } else if ((byte & 0xC0) != 0x80) {
      out.push_back('_');  // the first byte of a character; its continuation bytes add nothing
    }
  }
  return out;
}

std::string gallery_root(std::string_view folder_path) {
  const fs::path primary = fs::path(folder_path) / kGalleryRootName;
  const fs::path legacy = fs::path(folder_path) / kLegacyGalleryRootName;
  // The older folder is used only when it is the sole one. If both exist, or neither does, the
  // current name wins.
  if (!exists_following_links(primary) && exists_following_links(legacy)) return legacy.string();
  return primary.string();
}

std::string gallery_category_folder(std::string_view root, const GalleryCategory& category) {
  std::string name = sanitize_ascii_name(category.id);
  // Trims both ends and keeps inner underscores. For "_nature_" the first kept index is 1 and the
  // last is 6, so substr(1, 6) gives "nature".
  const std::size_t first = name.find_first_not_of('_');
  name = first == std::string::npos ? std::string()
                                    : name.substr(first, name.find_last_not_of('_') - first + 1);
  // An id with nothing left would otherwise make the category folder the root itself.
  if (name.empty()) name = "gallery";
  const fs::path primary = fs::path(root) / name;
  if (exists_following_links(primary)) return primary.string();
  // Built from the id as it is, not the sanitized name, because it has to match a folder that
  // already exists under that spelling.
  const fs::path legacy = fs::path(root) / (category.emoji + " " + category.id);
  if (exists_following_links(legacy)) return legacy.string();
  return primary.string();
}

// Stops at the first match. The name is tested first, which spares other entries any look at their
// type.
bool folder_has_gallery_images(const std::string& folder) {
  const auto entries = list_folder(folder);
  if (!entries) return false;
  return std::ranges::any_of(*entries, [&](const FolderEntry& entry) {
    if (!is_gallery_image_name(entry.name)) return false;
    if (entry.type == FolderEntry::Type::RegularFile) return true;
    // A directory named like a picture is turned away here. Links and entries of unknown type get
    // a further look at the file system, as the listing alone does not tell what they lead to.
    if (entry.type != FolderEntry::Type::Link && entry.type != FolderEntry::Type::Unknown) {
      return false;
    }
    return is_regular_following_links(fs::path(folder) / entry.name);
  });
}

Result<BootstrapPayload, CommandError> read_state_payload(AppState& state) {
  // `held` keeps the lock until the function returns, so the snapshot is taken whole while no
  // other holder of the lock can change the state.
  auto held = state.bootstrap->lock();
  if (!held) return std::unexpected(CommandError(kStateLockFailed));
  return take_snapshot(**held);
}

}  // namespace tovanel
