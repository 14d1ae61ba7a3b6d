#pragma once
// Announcing a thumbnail made in the background, so the pages fill it in
// without reloading their lists.
#include <string_view>

#include "core/app_context.hpp"

namespace tovanel {

inline constexpr std::string_view kThumbnailReadyEvent = "thumbnail-ready";

// Sends "thumbnail-ready" to the pages of every window; nothing is reported back.
void emit_thumbnail_ready(AppContext& app, std::string_view photo_id, std::string_view group_id,
                          std::string_view thumbnail_path);

}  // namespace tovanel
