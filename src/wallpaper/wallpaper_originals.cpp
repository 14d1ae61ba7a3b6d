/*
 * Gives each candidate photo a local file and an analysis, in two passes. resolve_local first
 * works from files on disk alone, with the analyses run as pooled tasks; candidates it leaves as
 * ResolveDeferred are then tried one by one with downloads allowed. Results are stored by
 * candidate index, so the order in which tasks finish does not show. Failures, and photos still
 * deferred after the second pass, are logged and added to `skipped`, and a last sweep keeps one
 * asset per photo id.
 */
#include "wallpaper/wallpaper_originals.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "common/command_error.hpp"
#include "common/local_path_text.hpp"
#include "common/utf8_text.hpp"
#include "imaging/decode_footprint.hpp"
#include "imaging/image_decoding.hpp"
#include "storage/db/photo_analysis_cache.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/object_store/object_store.hpp"
#include "wallpaper/state_snapshot.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// The file a stored path text names, when it is there.
std::optional<fs::path> existing(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  fs::path file = native_local_path(*path);
  struct stat info {};
  // Every stat error counts as absent, so a file in a folder that may not be searched is treated
  // like a missing one.
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return file;
}

// The view points into the string passed in, so the photo record must outlive the download request
// built from it. A missing value stays missing and does not become an empty view.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

void error_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
}

// The photo's local original, else its local thumbnail, when there.
std::optional<fs::path> local_file(const PhotoItem& photo) {
  if (auto original = existing(photo.local_original_path)) return original;
  return existing(photo.local_thumbnail_path);
}

// The outcome of each candidate from its local files alone. The analyses,
// each a whole decode, run several at once; the rest takes no time.
std::vector<ResolveOutcome> resolve_local(AppContext& app, const AppDataDirs& dirs,
                                          std::string_view user_id, HttpClient& client,
                                          const std::vector<PhotoItem>& candidates,
                                          TaskLimits limits) {
  // Sized once and never grown, and each task writes only its own index, so the tasks can fill it
  // without a lock.
  std::vector<ResolveOutcome> outcomes(candidates.size(), ResolveDeferred{});
  std::vector<std::pair<std::size_t, fs::path>> analyses;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const PhotoItem& photo = candidates[i];
    // Only a photo with a local file and no stored metadata needs an analysis. The others are
    // settled on this thread in the else branch, where downloads are off, so one without a file
    // stays deferred.
    auto local = photo.metadata ? std::nullopt : local_file(photo);
    if (local) {
      analyses.emplace_back(i, std::move(*local));
    } else {
      outcomes[i] = resolve_wallpaper_asset(app, dirs, user_id, client, photo, false);
    }
  }
  BudgetedTasks tasks(app.pool, limits, analyses.size());
  // At least 1, because with a width of 0 the `width - 1` below would wrap round to the largest
  // size_t.
  const std::size_t width = std::max<std::size_t>(limits.width, 1);
  for (const auto& [i, file] : analyses) {
    // A JPEG is measured from its header and holds next to nothing; a header
    // that tells nothing counts as the whole budget: it runs alone.
    const std::uint64_t memory =
        jpeg_upright_size(file) ? 0 : whole_decode_peak_bytes(file).value_or(limits.memory_bytes);
    tasks.start(
        static_cast<std::size_t>(std::min<std::uint64_t>(memory, SIZE_MAX)),
        [&, i = i, heic = heif_file_name(file)] {
          // A HEIC file asks for idle slots to decode on more threads: with a width of 4 it asks
          // for 3, and if 2 are lent it decodes on 1 + 2 = 3. Other files ask for none and get 1
          // thread. The loan is held until the analysis is done.
          const SlotLoan loan = tasks.borrow_idle(heic ? width - 1 : 0);
          outcomes[i] = resolve_wallpaper_asset(app, dirs, user_id, client, candidates[i], false,
                                                static_cast<unsigned>(1 + loan.count()));
        },
        [&outcomes, i = i](const std::string& reason) { outcomes[i] = ResolveFailed{reason}; });
  }
  // The tasks hold references to `outcomes` and other locals, so they must have finished before
  // this function returns.
  tasks.wait();
  return outcomes;
}

}  // namespace

Result<fs::path, CommandError> download_wallpaper_original(AppContext& app, HttpClient& client,
                                                           const AppDataDirs& dirs,
                                                           std::string_view user_id,
                                                           const PhotoItem& photo) {
  // Comes before the store configuration is looked at, so a photo whose original is on disk works
  // even with no store configured.
  if (auto original = existing(photo.local_original_path)) return std::move(*original);
  const auto& config = app.object_store.get();
  if (!config) return std::unexpected(CommandError(kWallpaperStoreConfigMissing));
  const ObjectDownloadRequest request{dirs,
                                      user_id,
                                      photo.group_id,
                                      "originals",
                                      photo.photo_id,
                                      view_of(photo.original_object_key),
                                      view_of(photo.original_remote_url)};
  auto downloaded = download_storage_object(*config, client, request, app.clock);
  if (!downloaded) {
    return std::unexpected(
        CommandError(kWallpaperOriginalDownloadFailed).with_param("error", downloaded.error()));
  }
  const std::string path_text = utf8_lossy(downloaded->local_path.native());
  // The thumbnail path stays as stored; only the original is new.
  if (auto recorded = update_photo_local_paths(app.database, dirs, photo.photo_id, std::nullopt,
                                               path_text, "original");
      !recorded) {
    // The file is on disk by now, but a download that could not be recorded on the photo's row
    // still counts as failed.
    return std::unexpected(
        CommandError(kWallpaperOriginalPersistFailed).with_param("error", recorded.error()));
  }
  return downloaded->local_path;
}

ResolveOutcome resolve_wallpaper_asset(AppContext& app, const AppDataDirs& dirs,
                                       std::string_view user_id, HttpClient& client,
                                       const PhotoItem& photo, bool allow_download,
                                       unsigned decode_threads) {
  std::optional<fs::path> local = local_file(photo);
  if (local) {
    // Stored metadata spares the decode, whether the file found is the original or only the
    // thumbnail.
    if (photo.metadata) return ResolvedPhotoAsset{photo, *photo.metadata, *local};
    auto analysis =
        get_or_analyze_photo(app.database, dirs.db, photo.photo_id, *local, decode_threads);
    // This is a failure and not a deferral, so a photo whose local file cannot be analysed gets no
    // second try by download.
    if (!analysis) return ResolveFailed{analysis.error()};
    return ResolvedPhotoAsset{photo, *analysis, *local};
  }
  if (!allow_download) return ResolveDeferred{};
  // A recorded original that has gone missing is fetched again.
  if (!photo.local_original_path && !photo.original_object_key && !photo.original_remote_url) {
    return ResolveDeferred{};
  }
  auto original = download_wallpaper_original(app, client, dirs, user_id, photo);
  if (!original) return ResolveFailed{command_error_to_json(original.error())};
  // Unlike the local branch, this one does not use photo.metadata: a freshly downloaded original
  // goes through get_or_analyze_photo in either case.
  auto analysis = get_or_analyze_photo(app.database, dirs.db, photo.photo_id, *original);
  if (!analysis) return ResolveFailed{analysis.error()};
  return ResolvedPhotoAsset{photo, *analysis, *original};
}

std::vector<ResolvedPhotoAsset> resolve_wallpaper_assets(AppContext& app, const AppDataDirs& dirs,
                                                         std::string_view user_id,
                                                         HttpClient& client,
                                                         const std::vector<PhotoItem>& candidates,
                                                         std::vector<std::string>& skipped,
                                                         TaskLimits limits) {
  // One slot per candidate, filled by either pass; a slot left empty is a photo that was skipped.
  std::vector<std::optional<ResolvedPhotoAsset>> slots(candidates.size());
  std::vector<std::size_t> deferred;
  // Local files first, so no download starts while a usable file exists.
  auto local = resolve_local(app, dirs, user_id, client, candidates, limits);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto& outcome = local[i];
    if (auto* asset = std::get_if<ResolvedPhotoAsset>(&outcome)) {
      slots[i] = std::move(*asset);
    } else if (std::holds_alternative<ResolveDeferred>(outcome)) {
      deferred.push_back(i);
    } else {
      error_line(fmt::format("[wallpaper] resolve(local) failed: {} ({})", candidates[i].photo_id,
                             std::get<ResolveFailed>(outcome).message));
      add_skipped_image(skipped, skipped_image_label(candidates[i]));
    }
  }
  for (const std::size_t i : deferred) {
    // With downloads allowed, a deferral now means that there is neither a local file nor a
    // recorded place to fetch the original from, so it is reported as having no source.
    auto outcome = resolve_wallpaper_asset(app, dirs, user_id, client, candidates[i], true);
    if (auto* asset = std::get_if<ResolvedPhotoAsset>(&outcome)) {
      slots[i] = std::move(*asset);
    } else if (std::holds_alternative<ResolveDeferred>(outcome)) {
      error_line(fmt::format("[wallpaper] resolve(no source): {}", candidates[i].photo_id));
      add_skipped_image(skipped, skipped_image_label(candidates[i]));
    } else {
      error_line(fmt::format("[wallpaper] resolve(download) failed: {} ({})",
                             candidates[i].photo_id, std::get<ResolveFailed>(outcome).message));
      add_skipped_image(skipped, skipped_image_label(candidates[i]));
    }
  }
  std::vector<ResolvedPhotoAsset> assets;
  std::set<std::string, std::less<>> kept;
  for (auto& slot : slots) {
    // Candidates A, B, A give A, B. An empty slot is passed over before its id is noted, so if the
    // first A failed and the second worked, the second is kept.
    if (slot && kept.insert(slot->photo.photo_id).second) assets.push_back(std::move(*slot));
  }
  return assets;
}

}  // namespace tovanel
