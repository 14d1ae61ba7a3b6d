#include "settings/photo_lists.hpp"

#include <algorithm>
#include <utility>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "core/backend_session.hpp"
#include "core/failure_log.hpp"
#include "settings/background_thumbnails.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/photo_writes.hpp"

namespace tovanel {

namespace {

constexpr std::uint32_t kOffsetCeiling = 4294967295u;

std::unexpected<CommandError> fail(const char* code) {
  return std::unexpected(CommandError(code));
}

struct ListUser {
  std::string user_id;
  AppDataDirs dirs;
  std::string owner;  // as the state tells it, for the kept lists
};

// The account's id is in the state; the guest's only in the stored sign-in.
Result<ListUser, CommandError> list_user(AppContext& app) {
  std::optional<std::string> user_id;
  std::string owner;
  {
    auto state = app.state.bootstrap->lock();
    if (!state) return fail(kStateLockFailed);
    user_id = state_user_id(**state);
    owner = photo_list_owner(**state);
  }
  // The stored sign-in is read once the state's lock is let go.
  user_id = signed_in_user_id(std::move(user_id), app.credentials);
  if (!user_id) return fail(kUserNotSignedIn);
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  return ListUser{std::move(*user_id), std::move(*dirs), std::move(owner)};
}

// Original paths into the wallpaper folder are forgotten, photos without a
// picture dropped, and the missing thumbnails started in the background.
void prepare_for_listing(AppContext& app, const ListUser& user, PhotoPage& page) {
  // The page's list is right either way; a row keeps its path only until the next list.
  log_if_failed(app_log(app), "original path into the wallpaper folder not forgotten",
                clear_photo_original_path(app.database, user.dirs, page.photos));
  auto jobs = collect_thumbnail_jobs(page);
  spawn_thumbnail_jobs(app, user.user_id, std::move(jobs));
}

Result<std::vector<PhotoItem>, CommandError> list_selection(
    AppContext& app, const ListUser& user, Result<std::vector<PhotoItem>, std::string> loaded,
    const char* failure) {
  if (!loaded) return fail(failure);
  PhotoPage page;
  page.total_count = static_cast<std::uint32_t>(loaded->size());
  page.limit = std::max<std::uint32_t>(page.total_count, 1);
  page.photos = std::move(*loaded);
  prepare_for_listing(app, user, page);
  return std::move(page.photos);
}

}  // namespace

PhotoPageBounds photo_page_bounds(std::uint32_t page, std::uint32_t page_size) {
  const std::uint32_t limit = page_size == 0 ? 1 : std::min(page_size, kMaxPhotoPageSize);
  const std::uint64_t offset = std::uint64_t{std::max(page, 1u) - 1} * limit;
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, kOffsetCeiling)), limit};
}

Result<PhotoPage, CommandError> load_recent_photos(
    AppContext& app, std::uint32_t page, std::uint32_t page_size,
    std::optional<std::vector<std::string>> selected_group_ids) {
  const std::uint64_t changes = app.database.photo_list_changes();
  auto user = TRY(list_user(app));
  const PhotoPageBounds bounds = photo_page_bounds(page, page_size);
  const bool first_page = bounds.offset == 0 && bounds.limit == kMaxPhotoPageSize;
  const auto kept = first_page ? selected_group_ids : std::nullopt;
  if (selected_group_ids && selected_group_ids->empty()) {
    // No group chosen: nothing to list, and no reason to open the database.
    return PhotoPage{
        .photos = {}, .total_count = 0, .offset = bounds.offset, .limit = bounds.limit};
  }
  auto loaded = fetch_photo_page(app.database, user.dirs, user.user_id, bounds.offset, bounds.limit,
                                 selected_group_ids);
  if (!loaded) return fail("SETTINGS_RECENT_PHOTOS_LOAD_FAILED");
  prepare_for_listing(app, user, *loaded);
  if (first_page) {
    if (auto listed = app.state.listed_photos->lock()) {
      (*listed)->recent = ListedPhotos::Recent{user.owner, changes, kept, *loaded};
    }
  }
  return std::move(*loaded);
}

Result<std::vector<PhotoItem>, CommandError> load_group_selected_photos(AppContext& app,
                                                                        std::string group_id) {
  auto user = TRY(list_user(app));
  return list_selection(
      app, user, fetch_group_selected_photos(app.database, user.dirs, user.user_id, group_id),
      "SETTINGS_SELECTED_PHOTOS_LOAD_FAILED");
}

Result<std::vector<PhotoItem>, CommandError> load_all_selected_photos(AppContext& app) {
  const std::uint64_t changes = app.database.photo_list_changes();
  auto user = TRY(list_user(app));
  auto photos =
      list_selection(app, user, fetch_all_selected_photos(app.database, user.dirs, user.user_id),
                     "SETTINGS_ALL_SELECTED_PHOTOS_LOAD_FAILED");
  if (photos) {
    if (auto listed = app.state.listed_photos->lock()) {
      (*listed)->selected = ListedPhotos::Selected{user.owner, changes, *photos};
    }
  }
  return photos;
}

}  // namespace tovanel
