#include "sync/sync_run.hpp"

#include <chrono>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "common/failure_of.hpp"
#include "common/http_client.hpp"
#include "common/http_transfers.hpp"
#include "common/result.hpp"
#include "common/rfc3339.hpp"
#include "core/backend_session.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_reads.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/photo_writes.hpp"
#include "storage/db/user_records.hpp"
#include "storage/object_store/object_store.hpp"
#include "sync/backend_lists.hpp"
#include "sync/group_covers.hpp"
#include "sync/local_path_repair.hpp"
#include "sync/missing_thumbnails.hpp"
#include "sync/photo_downloads.hpp"
#include "sync/sync_log.hpp"
#include "sync/sync_progress.hpp"
#include "sync/token_refresh.hpp"

namespace tovanel {

namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string elapsed_ms(Steady::time_point since) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - since).count());
}

std::unexpected<SyncRunFailure> fail(CommandError error,
                                     std::optional<std::string> user_id = std::nullopt) {
  return std::unexpected(SyncRunFailure{std::move(error), std::move(user_id)});
}

// What every step of one run shares.
struct Run {
  AppContext& app;
  AppDataDirs dirs;
  HttpClient client;        // the backend's
  HttpClient downloads;     // the stored pictures', whose addresses come from replies
  HttpTransfers transfers;  // the photo downloads, under the downloads' rules
  // Open for the whole run: the path writes go through it, and the run's other
  // connections are never the last to close, so none of them waits for the
  // checkpoint and the syncs to disk that the last close makes.
  std::optional<PhotoPathWriter> paths;
  std::string user_id;
  std::string access_token;

  void log(const std::string& message) const { append_sync_log(dirs, message, app.clock); }
};

// A list request with one token refresh on 401; the new token serves every
// later request of the run.
template <class T, class Send>
BackendFetchResult<T> with_token_retry(Run& run, const std::string& request_name, Send send) {
  auto first = send(run.access_token);
  if (first || first.error().kind != BackendFetchError::Kind::Unauthorized) return first;
  run.log(request_name + " access token unauthorized. refreshing and retrying.");
  auto refreshed = refresh_backend_tokens(run.app, run.client);
  if (!refreshed) {
    // No reply at all is the run's own failure: the service out of reach.
    if (refreshed.error().kind == BackendFetchError::Kind::Unreachable) {
      return failure_of(refreshed);
    }
    return std::unexpected(BackendFetchError::failed(
        CommandError("SYNC_TOKEN_REFRESH_FAILED_DETAIL")
            .with_param("requestName", request_name)
            .with_param("error", command_error_to_json(refreshed.error().error))));
  }
  run.access_token = std::move(*refreshed);
  auto second = send(run.access_token);
  if (second || second.error().kind != BackendFetchError::Kind::Unauthorized) return second;
  return std::unexpected(BackendFetchError::failed(CommandError("SYNC_ACCESS_TOKEN_EXPIRED")));
}

std::optional<std::string> user_from_state(AppContext& app) {
  auto state = app.state.bootstrap->lock();
  if (!state) return std::nullopt;
  return state_user_id(**state);
}

DesktopSettings settings_copy(AppContext& app) {
  auto state = app.state.bootstrap->lock();
  if (!state) return default_desktop_settings();
  return (*state)->settings;
}

BootstrapPayload run_payload(const std::string& user_id, DesktopSettings settings) {
  BootstrapPayload payload = signed_out_bootstrap();
  payload.signed_in = true;
  payload.is_guest = false;
  payload.user_name = user_id;
  payload.email = user_id;
  payload.membership_plan = MembershipPlan::Free;
  payload.last_wallpaper_photo_id = settings.last_wallpaper_photo_id;
  payload.settings = std::move(settings);
  return payload;
}

// Settings saved while the run worked are the newer ones: they stay.
void keep_current_settings(const BootstrapPayload& state, BootstrapPayload& payload) {
  payload.settings = state.settings;
  payload.last_wallpaper_photo_id = state.last_wallpaper_photo_id;
}

void merge_local_states(Run& run, std::vector<PhotoItem>& photos) {
  // Only the collected photos are looked up: the rest of the user's photos,
  // however many, cost nothing here.
  std::vector<std::string> ids;
  ids.reserve(photos.size());
  for (const PhotoItem& photo : photos) ids.push_back(photo.photo_id);
  auto states = fetch_photo_local_states_of(run.app.database, run.dirs, run.user_id, ids);
  if (!states) return;
  std::map<std::string, PhotoLocalState, std::less<>> by_id;
  for (auto& state : *states) by_id.emplace(state.photo_id, std::move(state));
  const auto stored_path = [](const std::optional<std::string>& path) {
    return path && !path->empty() ? path : std::nullopt;
  };
  for (PhotoItem& photo : photos) {
    auto found = by_id.find(photo.photo_id);
    if (found == by_id.end()) continue;
    photo.local_thumbnail_path = stored_path(found->second.local_thumbnail_path);
    photo.local_original_path = stored_path(found->second.local_original_path);
    photo.download_state = found->second.download_state;
  }
}

// Fetched groups carry no local cover: the stored one stands, so a cover on
// disk is not fetched again.
void keep_stored_cover_paths(Run& run, std::vector<GroupSummary>& groups) {
  auto stored = fetch_group_summaries(run.app.database, run.dirs, run.user_id);
  if (!stored) return;
  std::map<std::string, std::string, std::less<>> covers;
  for (auto& group : *stored) {
    if (group.local_cover_path) covers.emplace(group.group_id, std::move(*group.local_cover_path));
  }
  for (GroupSummary& group : groups) {
    const auto found = covers.find(group.group_id);
    if (!group.local_cover_path && found != covers.end()) group.local_cover_path = found->second;
  }
}

// Photos of the selected groups stored by an earlier run but still missing a
// file (a failed download, an interrupted run). The cursor keeps the backend
// from listing them again, so the run brings them along itself.
void add_stored_photos_without_files(Run& run, const std::vector<GroupSummary>& selected,
                                     std::vector<PhotoItem>& collected) {
  if (selected.empty()) return;
  std::vector<std::string> group_ids;
  for (const GroupSummary& group : selected) group_ids.push_back(group.group_id);
  auto stored =
      fetch_photo_page(run.app.database, run.dirs, run.user_id, 0, kAllPhotosLimit, group_ids);
  if (!stored) return;
  std::set<std::string, std::less<>> listed;
  for (const PhotoItem& photo : collected) listed.insert(photo.photo_id);
  for (PhotoItem& photo : stored->photos) {
    const auto has = [](const std::optional<std::string>& path) { return path && !path->empty(); };
    if (has(photo.local_thumbnail_path) && has(photo.local_original_path)) continue;
    if (listed.insert(photo.photo_id).second) collected.push_back(std::move(photo));
  }
}

void publish_intermediate(Run& run, const DesktopSettings& settings) {
  auto started = Steady::now();
  auto groups = fetch_group_summaries(run.app.database, run.dirs, run.user_id);
  std::vector<GroupSummary> group_list = groups ? std::move(*groups) : std::vector<GroupSummary>{};
  run.log("TIMING [intermediate] load_groups elapsed_ms=" + elapsed_ms(started) +
          " count=" + std::to_string(group_list.size()));
  started = Steady::now();
  hydrate_cover_data_urls(group_list);
  run.log("TIMING [intermediate] hydrate_cover_data_urls elapsed_ms=" + elapsed_ms(started));
  started = Steady::now();
  auto page = fetch_photo_page(run.app.database, run.dirs, run.user_id, 0, kFirstPhotoPageSize,
                               std::nullopt);
  std::vector<PhotoItem> photos = page ? std::move(page->photos) : std::vector<PhotoItem>{};
  run.log("TIMING [intermediate] load_photos elapsed_ms=" + elapsed_ms(started) +
          " count=" + std::to_string(photos.size()));

  BootstrapPayload payload = run_payload(run.user_id, settings);
  payload.sync_status = SyncStatus::Syncing;
  payload.device_type = fetch_member_device_type(run.app.database, run.dirs, run.user_id);
  payload.groups = std::move(group_list);
  payload.photos = std::move(photos);
  {
    auto state = run.app.state.bootstrap->lock();
    if (state) {
      if (!state_belongs_to(**state, run.user_id)) return;
      keep_current_settings(**state, payload);
      replace_held_state(**state, std::move(payload));
      payload = take_snapshot(**state);
    }
  }
  started = Steady::now();
  run.app.shell.emit_event("bootstrap_updated", bootstrap_json(payload));
  run.log("TIMING [intermediate] emit_bootstrap elapsed_ms=" + elapsed_ms(started));
}

// The run's folders, clients, user and token; the path writer too, when it
// opens (the run goes on without it).
Result<Run, SyncRunFailure> open_run(AppContext& app) {
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(CommandError(kAppDataInitFailed));
  auto client = HttpClient::create({.total_timeout = 30s, .max_reply_bytes = kMaxObjectBytes});
  auto downloads = HttpClient::create(app.object_store.download_options(30s, kMaxObjectBytes));
  if (!client || !downloads) {
    return fail(CommandError("SYNC_HTTP_CLIENT_INIT_FAILED")
                    .with_param("error", client ? downloads.error() : client.error()));
  }
  // The photo downloads share the downloads client's rules and run side by side.
  auto transfers = HttpTransfers::create(downloads->options());
  if (!transfers) {
    return fail(
        CommandError("SYNC_HTTP_CLIENT_INIT_FAILED").with_param("error", transfers.error()));
  }
  // The stored sign-in first, the other way round from signed_in_user_id: the
  // run spends the stored tokens, and they are that user's.
  auto user_id = load_backend_user_id(app.credentials);
  if (!user_id) user_id = user_from_state(app);
  if (!user_id) return fail(CommandError("SYNC_USER_NOT_SIGNED_IN"));
  auto token = load_backend_access_token(app.credentials);
  if (!token) return fail(CommandError("SYNC_ACCESS_TOKEN_NOT_FOUND"), user_id);
  Run run{app,
          std::move(*dirs),
          std::move(*client),
          std::move(*downloads),
          std::move(*transfers),
          std::nullopt,
          std::move(*user_id),
          std::move(*token)};
  if (auto paths = PhotoPathWriter::open(app.database, run.dirs))
    run.paths.emplace(std::move(*paths));
  return run;
}

// The user's groups from the backend, the pages told how many came.
Result<std::vector<GroupSummary>, CommandError> fetch_groups(Run& run) {
  emit_sync_step(run.app, "groups", 0, 0, CommandError("SYNC_LOADING_GROUPS"));
  auto fetched = with_token_retry<std::vector<GroupSummary>>(
      run, "desktop/groups", [&](const std::string& access) {
        return fetch_desktop_groups(run.client, run.app.env, access);
      });
  if (!fetched) {
    run.log("group_metadata_sync_failed " + fetched.error().log_text());
    return std::unexpected(std::move(fetched.error().error));
  }
  if (fetched->empty()) {
    emit_sync_step(run.app, "groups", 0, 1, CommandError("SYNC_LOADING_GROUPS_FAILED"));
  } else {
    emit_sync_step(run.app, "groups", 1, 1,
                   CommandError("SYNC_LOADED_GROUPS_COUNT")
                       .with_param_u64("count", static_cast<std::uint64_t>(fetched->size())));
  }
  return std::move(*fetched);
}

// The groups stored, their covers fetched where none is on disk, and stored
// again with the covers' paths; a failed store is logged and the run goes on.
void store_groups_with_covers(Run& run, std::vector<GroupSummary>& groups) {
  if (auto stored = upsert_group_masters(run.app.database, run.dirs, run.user_id, groups);
      !stored) {
    run.log("group_metadata_store_failed error=" + stored.error());
  }
  keep_stored_cover_paths(run, groups);
  sync_group_covers(run.app.object_store.get(), run.downloads, run.dirs, run.user_id, groups,
                    run.app.clock);
  hydrate_cover_data_urls(groups);
  if (auto stored = upsert_group_masters(run.app.database, run.dirs, run.user_id, groups);
      !stored) {
    run.log("group_cover_store_failed error=" + stored.error());
  }
}

// What the lists of the selected groups brought.
struct GroupPhotos {
  std::vector<PhotoItem> photos;
  // The first list that got no reply: the run goes on with what it has, and
  // then fails, so that the pages do not take a partial run for a complete one.
  std::optional<CommandError> unanswered;
};

// The group's photos since the newest one stored, stored as they come; a
// group whose list fails is logged and left out.
void fetch_photos_of_group(Run& run, const GroupSummary& group, GroupPhotos& listed) {
  std::optional<std::string> cursor;
  if (auto last =
          fetch_group_last_photo_time(run.app.database, run.dirs, run.user_id, group.group_id)) {
    cursor = std::move(*last);
  } else {
    run.log("group_id=" + group.group_id +
            " load_group_last_synced_at_failed error=" + last.error());
  }
  auto photos = with_token_retry<std::vector<PhotoItem>>(
      run, "desktop/photos group_id=" + group.group_id, [&](const std::string& access) {
        return fetch_group_photos(run.dirs, run.app.clock, run.app.env, group.group_id, cursor,
                                  run.client, access);
      });
  if (!photos) {
    run.log("group_id=" + group.group_id + " photo_metadata_sync_failed " +
            photos.error().log_text());
    if (photos.error().kind == BackendFetchError::Kind::Unreachable && !listed.unanswered) {
      listed.unanswered = std::move(photos.error().error);
    }
    return;
  }
  if (auto stored = upsert_photos(run.app.database, run.dirs, *photos); !stored) {
    run.log("group_id=" + group.group_id + " photo_metadata_store_failed error=" + stored.error());
  }
  for (PhotoItem& photo : *photos) listed.photos.push_back(std::move(photo));
}

GroupPhotos fetch_photos_of_groups(Run& run, const std::vector<GroupSummary>& selected) {
  GroupPhotos listed;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const GroupSummary& group = selected[i];
    emit_sync_step(
        run.app, "photos", static_cast<std::uint32_t>(i),
        static_cast<std::uint32_t>(selected.size()),
        CommandError("SYNC_LOADING_GROUP_PHOTOS").with_param("groupName", group.group_name));
    fetch_photos_of_group(run, group, listed);
  }
  return listed;
}

// What this device holds of the collected photos: paths repaired from the
// files on disk, the stored states merged in, the stored photos still without
// a file brought along, and the missing thumbnails downloaded.
void add_local_files(Run& run, const std::vector<GroupSummary>& selected,
                     std::vector<PhotoItem>& collected) {
  if (const std::size_t repaired =
          repair_local_paths_from_files(run.app.database, run.dirs, run.user_id, run.paths)) {
    run.log("local_paths_repaired count=" + std::to_string(repaired));
  }
  merge_local_states(run, collected);
  add_stored_photos_without_files(run, selected, collected);
  download_missing_thumbnails(run.app, run.dirs, run.transfers, run.paths, run.user_id, collected);
}

// How many of the photos the backend listed (the first `listed`) have a
// picture to download.
void log_photo_summary(Run& run, const std::vector<PhotoItem>& collected, std::size_t listed) {
  std::size_t thumbnail_candidates = 0;
  std::size_t original_candidates = 0;
  for (std::size_t i = 0; i < listed; ++i) {
    const PhotoItem& photo = collected[i];
    if (photo.thumbnail_remote_url || photo.thumbnail_object_key) ++thumbnail_candidates;
    if (photo.original_remote_url || photo.original_object_key) ++original_candidates;
  }
  run.log("photo_sync_summary parsed_total=" + std::to_string(listed) +
          " thumbnail_candidates=" + std::to_string(thumbnail_candidates) +
          " original_candidates=" + std::to_string(original_candidates));
}

void store_collected_photos(Run& run, const std::vector<PhotoItem>& collected) {
  const auto started = Steady::now();
  if (auto stored = upsert_photos(run.app.database, run.dirs, collected); !stored) {
    run.log("photo_store_failed error=" + stored.error());
  }
  run.log("TIMING upsert_photos elapsed_ms=" + elapsed_ms(started));
}

// The originals downloaded, then the thumbnails of the first page made from
// them where none came.
void download_originals(Run& run, std::vector<PhotoItem>& collected) {
  download_missing_originals(run.app, run.dirs, run.transfers, run.paths, run.user_id, collected);
  if (auto page = fetch_photo_page(run.app.database, run.dirs, run.user_id, 0, kFirstPhotoPageSize,
                                   std::nullopt)) {
    generate_missing_thumbnails(run.app.database, run.dirs, run.user_id, page->photos,
                                run.app.clock);
  }
}

// The state the run ends with, read back from the database.
Result<BootstrapPayload, CommandError> load_final_state(Run& run, const DesktopSettings& settings,
                                                        bool unanswered) {
  auto started = Steady::now();
  auto final_groups = fetch_group_summaries(run.app.database, run.dirs, run.user_id);
  if (!final_groups) return std::unexpected(CommandError("SYNC_GROUPS_LOAD_FAILED"));
  run.log("TIMING [final] load_groups elapsed_ms=" + elapsed_ms(started) +
          " count=" + std::to_string(final_groups->size()));
  started = Steady::now();
  auto final_photos = fetch_first_photo_page(run.app.database, run.dirs, run.user_id);
  if (!final_photos) return std::unexpected(CommandError("SYNC_PHOTOS_LOAD_FAILED"));
  run.log("TIMING [final] load_photos elapsed_ms=" + elapsed_ms(started) +
          " count=" + std::to_string(final_photos->size()));

  BootstrapPayload payload = run_payload(run.user_id, settings);
  payload.sync_status = unanswered ? SyncStatus::Failed : SyncStatus::Synced;
  if (!unanswered) payload.last_synced_at = format_rfc3339_utc(run.app.clock.now());
  payload.device_type = fetch_member_device_type(run.app.database, run.dirs, run.user_id);
  payload.groups = std::move(*final_groups);
  payload.photos = std::move(*final_photos);
  started = Steady::now();
  hydrate_cover_data_urls(payload.groups);
  run.log("TIMING [final] hydrate_cover_data_urls elapsed_ms=" + elapsed_ms(started));
  return payload;
}

// `payload` into the held state while the state is still the run's user's;
// then `payload` is the state's snapshot. Whether it went in.
Result<bool, CommandError> publish_final_state(Run& run, BootstrapPayload& payload) {
  auto state = run.app.state.bootstrap->lock();
  if (!state) return std::unexpected(CommandError(kStateLockFailed));
  if (!state_belongs_to(**state, run.user_id)) return false;
  keep_current_settings(**state, payload);
  replace_held_state(**state, std::move(payload));
  payload = take_snapshot(**state);
  return true;
}

}  // namespace

std::vector<GroupSummary> filter_enabled_groups(const std::vector<GroupSummary>& groups,
                                                const DesktopSettings& settings) {
  const std::set<std::string, std::less<>> enabled(settings.enabled_group_ids.begin(),
                                                   settings.enabled_group_ids.end());
  std::vector<GroupSummary> selected;
  for (const GroupSummary& group : groups) {
    if (enabled.contains(group.group_id)) selected.push_back(group);
  }
  return selected;
}

bool state_belongs_to(const BootstrapPayload& state, const std::optional<std::string>& user_id) {
  if (!state.signed_in) return false;
  if (!user_id) return true;
  return !state.is_guest && state.email == *user_id;
}

Result<BootstrapPayload, SyncRunFailure> run_photo_sync(AppContext& app) {
  auto opened = TRY(open_run(app));
  Run& run = opened;
  const auto run_failure = [&](CommandError error) {
    return std::unexpected(SyncRunFailure{std::move(error), run.user_id});
  };

  if (auto state = app.state.bootstrap->lock()) (*state)->sync_status = SyncStatus::Syncing;
  auto groups = fetch_groups(run);
  if (!groups) return run_failure(std::move(groups.error()));
  store_groups_with_covers(run, *groups);

  const DesktopSettings settings = settings_copy(app);
  const std::vector<GroupSummary> selected =
      settings.enabled_group_ids.empty() ? *groups : filter_enabled_groups(*groups, settings);
  GroupPhotos fetched = fetch_photos_of_groups(run, selected);
  std::vector<PhotoItem>& collected = fetched.photos;
  const std::size_t listed = collected.size();
  add_local_files(run, selected, collected);
  log_photo_summary(run, collected, listed);
  store_collected_photos(run, collected);

  publish_intermediate(run, settings);
  download_originals(run, collected);

  auto payload = load_final_state(run, settings, fetched.unanswered.has_value());
  if (!payload) return run_failure(std::move(payload.error()));
  auto published = publish_final_state(run, *payload);
  if (!published) return run_failure(std::move(published.error()));
  // What the run got stays in place; the task reports the failure and pushes
  // the state with it.
  if (fetched.unanswered) return run_failure(std::move(*fetched.unanswered));
  emit_sync_step(app, "completed", 1, 1, CommandError("SYNC_COMPLETED"));
  // Another user, the guest or a sign-out took the state over: it stays theirs.
  if (!*published) return std::move(*payload);
  const auto started = Steady::now();
  app.shell.emit_event("bootstrap_updated", bootstrap_json(*payload));
  run.log("TIMING [final] emit_bootstrap elapsed_ms=" + elapsed_ms(started));
  app.wallpaper_schedule.restart(app);
  return std::move(*payload);
}

}  // namespace tovanel
