#pragma once
// What a gallery download leaves beside its pictures and tells the page: the
// credit file of a category folder and the progress of each attempt.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "gallery/openverse_search.hpp"

namespace tovanel {

inline constexpr std::string_view kOpenverseSiteUrl = "https://openverse.org";
inline constexpr std::string_view kCreativeCommonsSiteUrl = "https://creativecommons.org";
inline constexpr std::string_view kAttributionFileName = "ATTRIBUTION.txt";
inline constexpr std::string_view kGalleryProgressEvent = "gallery-progress";

// The category id, "_" and the number with at least three digits: "nature_007".
std::string gallery_numbered_name(std::string_view category_id, std::uint32_t number);

// The credit file's text: a header naming the category, the source and the
// licence, then one line per saved picture in the order saved (creator
// "Unknown", licence "cc0" and the picture's own address when the record
// gives none).
std::string gallery_attribution_text(std::string_view category_id, std::string_view emoji,
                                     const std::vector<OpenverseImage>& credits);

// Writes the credit file whole under a hidden name in `folder`, then renames it.
Result<void, std::string> write_gallery_attribution(const std::filesystem::path& folder,
                                                    std::string_view category_id,
                                                    std::string_view emoji,
                                                    const std::vector<OpenverseImage>& credits);

struct GalleryProgress {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  std::string category_id{};
  std::string category_emoji{};
  std::string filename{};
  std::string status{};  // "ok" or "failed"
  std::uint32_t failed_count = 0;
};

// {"done","total","categoryId","categoryEmoji","filename","status","failedCount"}.
std::string gallery_progress_json(const GalleryProgress& progress);

}  // namespace tovanel
