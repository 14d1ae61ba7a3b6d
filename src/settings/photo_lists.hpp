#pragma once
// The photos panel's lists: a page of recent photos, one group's wallpaper
// selection and every group's. Photos without a picture to show are left
// out; thumbnails still to be made follow as "thumbnail-ready" events.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/event_payloads.hpp"

namespace tovanel {

inline constexpr std::uint32_t kMaxPhotoPageSize = 50;

struct PhotoPageBounds {
  std::uint32_t offset = 0;
  std::uint32_t limit = 0;
  friend bool operator==(const PhotoPageBounds&, const PhotoPageBounds&) = default;
};

// limit: pageSize within 1 to 50; offset: (page - 1) * limit with page 0 as
// page 1, held at 4294967295.
PhotoPageBounds photo_page_bounds(std::uint32_t page, std::uint32_t page_size);

Result<PhotoPage, CommandError> load_recent_photos(
    AppContext& app, std::uint32_t page, std::uint32_t page_size,
    std::optional<std::vector<std::string>> selected_group_ids);

Result<std::vector<PhotoItem>, CommandError> load_group_selected_photos(AppContext& app,
                                                                        std::string group_id);

Result<std::vector<PhotoItem>, CommandError> load_all_selected_photos(AppContext& app);

}  // namespace tovanel
