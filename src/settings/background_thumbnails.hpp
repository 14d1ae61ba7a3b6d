#pragma once
// Thumbnails the photo lists need but do not wait for: made from full-size
// files in one background task per load, each announced as it is done.
#include <string>
#include <vector>

#include "core/app_context.hpp"
#include "model/event_payloads.hpp"

namespace tovanel {

struct ThumbnailJob {
  std::string photo_id;
  std::string group_id;
  std::string original_path;  // as the photo item carries it
  friend bool operator==(const ThumbnailJob&, const ThumbnailJob&) = default;
};

// Keeps the photos whose thumbnail can be shown as it is; a photo whose
// thumbnail must be made from its existing full-size file stays with its
// thumbnail path cleared and gets a job; every other photo is removed and
// totalCount lowered by one for it (not below 0). At most two existence
// checks per photo.
std::vector<ThumbnailJob> collect_thumbnail_jobs(PhotoPage& page);

// Starts one pool task running generate_local_thumbnails; nothing for no jobs.
// Returns at once; nobody waits for the task.
void spawn_thumbnail_jobs(AppContext app, std::string user_id, std::vector<ThumbnailJob> jobs);

// Each job in order: skipped when its full-size file is gone or the thumbnail
// cannot be made; otherwise the row records the thumbnail as "downloaded"
// (failures ignored) and "thumbnail-ready" announces it.
void generate_local_thumbnails(AppContext& app, const std::string& user_id,
                               const std::vector<ThumbnailJob>& jobs);

}  // namespace tovanel
