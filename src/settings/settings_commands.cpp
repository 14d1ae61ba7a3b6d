/*
 * Serves the main window's state and keeps the stored settings in step with it. get_bootstrap
 * answers from memory when signed in; otherwise it loads the guest's or an account's state from
 * the database and passes it to publish_loaded_bootstrap, which swaps it in. The settings commands
 * take the settings-writes mutex, change the state under its own lock, let that lock go and then
 * write the database, so saves happen in the order of the changes. The settings_changes count
 * joins both paths: a load notes it before reading, and publishing compares it to find out whether
 * the held settings are newer.
 */
#include "settings/settings_commands.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/http_client.hpp"
#include "core/backend_session.hpp"
#include "platform/resources.hpp"
#include "settings/guide_assets.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/user_records.hpp"
#include "storage/object_store/object_store.hpp"
#include "sync/group_covers.hpp"

namespace tovanel {

namespace {

constexpr const char* kSettingsSaveFailed = "SETTINGS_SAVE_FAILED";
constexpr const char* kSettingsLoadFailed = "SETTINGS_LOAD_FAILED";

std::unexpected<CommandError> fail(const char* code) {
  return std::unexpected(CommandError(code));
}

// The snapshot lets callers go on to slow work, such as database reads, without holding the
// state's lock.
BootstrapResult copy_of_state(AppContext& app) {
  auto state = app.state.bootstrap->lock();
  if (!state) return fail(kStateLockFailed);
  return take_snapshot(**state);
}

void announce(AppContext& app, const BootstrapPayload& payload) {
  app.shell.emit_event("bootstrap_updated", bootstrap_json(payload));
}

// The stored-user-id commands: one field changed in memory, the whole record
// stored, the new state announced. The change stays in memory when the
// write fails, and then nothing is announced.
template <class Change>
BootstrapResult change_user_setting(AppContext& app, Change change) {
  // The user and the folder are checked before the change, so these two failures leave the state
  // as it was. save_settings makes its change first.
  const auto user_id = load_backend_user_id(app.credentials);
  if (!user_id) return fail(kUserNotSignedIn);
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  BootstrapPayload copy;
  // Held to the end of the function, so the saves and the events of these commands keep the order
  // of the changes.
  const std::lock_guard writes(*app.state.settings_writes);
  {
    auto state = app.state.bootstrap->lock();
    if (!state) return fail(kStateLockFailed);
    change(change_settings(**state));
    copy = take_snapshot(**state);
  }
  // The snapshot's settings are stored, not the live ones, so the event below announces exactly
  // what was written.
  if (!save_desktop_settings(app.database, *dirs, *user_id, copy.settings)) {
    return fail(kSettingsSaveFailed);
  }
  announce(app, copy);
  return copy;
}

}  // namespace

BootstrapResult get_bootstrap(AppContext& app) {
  return get_bootstrap_with(app, {});
}

BootstrapResult get_bootstrap_with(AppContext& app, const std::function<void()>& after_read) {
  auto copy = copy_of_state(app);
  // A failed lock and a signed-in state both end here; only a signed-out state leads to a look at
  // the stored sign-in.
  if (!copy || copy->signed_in) return copy;
  const auto user_id = load_backend_user_id(app.credentials);
  if (!user_id) return copy;
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  if (*user_id == kGuestUserId) {
    // The guest starts no synchronisation.
    auto guest = load_guest_bootstrap(app.database, *dirs);
    if (!guest) return guest;
    // The copy was taken before the read.
    guest->settings_changes = copy->settings_changes;
    // A settings change made at this point moves the held count past the one noted above, so
    // publishing keeps it.
    if (after_read) after_read();
    return publish_loaded_bootstrap(app, std::move(*guest));
  }
  return load_account_bootstrap(app, *dirs, *user_id, after_read);
}

BootstrapResult load_account_bootstrap(AppContext& app, const AppDataDirs& dirs,
                                       const std::string& user_id,
                                       const std::function<void()>& after_read) {
  using namespace std::chrono_literals;
  // Noted before the first read, so that a change at any later moment shows. With 4 noted here and
  // 5 held at publishing, the settings read below give way to the held ones.
  std::uint64_t changes_before_read = 0;
  {
    auto state = app.state.bootstrap->lock();
    if (!state) return fail(kStateLockFailed);
    changes_before_read = (*state)->settings_changes;
  }
  // Only the covers' downloads use it.
  auto client = HttpClient::create(app.object_store.download_options(15s, kMaxObjectBytes));
  if (!client) return fail("BOOTSTRAP_HTTP_CLIENT_INIT_FAILED");
  auto groups = fetch_group_summaries(app.database, dirs, user_id);
  if (!groups) return fail("SETTINGS_GROUPS_LOAD_FAILED");
  // One list goes through the cover download, the data URLs and the write to the database, and is
  // then published, so the stored groups and the shown ones come from the same data.
  sync_group_covers(app.object_store.get(), *client, dirs, user_id, *groups, app.clock);
  hydrate_cover_data_urls(*groups);
  if (!upsert_group_masters(app.database, dirs, user_id, *groups)) {
    return fail("SETTINGS_GROUPS_SAVE_FAILED");
  }
  // Any failed read of an account's settings leads to the defaults here; the guest's load reports
  // a database failure instead.
  auto stored = fetch_desktop_settings(app.database, dirs, user_id);
  DesktopSettings settings = stored && *stored ? std::move(**stored) : default_desktop_settings();
  auto photos = fetch_first_photo_page(app.database, dirs, user_id);
  if (!photos) return fail("SETTINGS_PHOTOS_LOAD_FAILED");

  BootstrapPayload loaded = signed_out_bootstrap();
  loaded.signed_in = true;
  loaded.is_guest = false;
  loaded.user_name = user_id;
  loaded.email = user_id;
  loaded.sync_status = SyncStatus::Syncing;
  // Must come before the move of `settings` below, which empties the record it reads from.
  loaded.last_wallpaper_photo_id = settings.last_wallpaper_photo_id;
  loaded.device_type = fetch_member_device_type(app.database, dirs, user_id);
  loaded.membership_plan = MembershipPlan::Free;
  loaded.settings = std::move(settings);
  loaded.groups = std::move(*groups);
  loaded.photos = std::move(*photos);
  loaded.settings_changes = changes_before_read;
  if (after_read) after_read();
  // Published before the synchronisation starts: in the other order, this "syncing" state could
  // overwrite what a quick run had already reported.
  auto published = publish_loaded_bootstrap(app, std::move(loaded));
  if (!published) return published;
  if (!app.photo_sync.trigger_photo_sync(app)) {
    // No run will end this "syncing": the state says idle, as at sign-in.
    published->sync_status = SyncStatus::Idle;
    if (auto held = app.state.bootstrap->lock()) {
      (*held)->sync_status = SyncStatus::Idle;
      *published = take_snapshot(**held);
    }
  }
  return published;
}

BootstrapResult load_guest_bootstrap(Database& database, const AppDataDirs& dirs) {
  auto stored = fetch_desktop_settings(database, dirs, kGuestUserId);
  // No row, or a value that is no settings record: the defaults. A database
  // that cannot be read says nothing about the settings, and is reported.
  if (!stored && stored.error().kind == SettingsReadError::Kind::Database) {
    return fail(kSettingsLoadFailed);
  }
  // Two levels are checked: `stored` says whether the read worked, `*stored` whether there was a
  // row.
  DesktopSettings settings = stored && *stored ? std::move(**stored) : default_desktop_settings();
  auto groups = fetch_group_summaries(database, dirs, kGuestUserId);
  if (!groups) return fail("SETTINGS_GROUPS_LOAD_FAILED");
  auto page = fetch_photo_page(database, dirs, kGuestUserId, 0, kFirstPhotoPageSize, std::nullopt);
  if (!page) return fail("SETTINGS_PHOTOS_LOAD_FAILED");
  // settings_changes is not set here, as this function cannot see the held state;
  // get_bootstrap_with fills it in before publishing.
  BootstrapPayload guest = signed_out_bootstrap();
  guest.signed_in = true;
  guest.is_guest = true;
  guest.device_type = 2;
  guest.sync_status = SyncStatus::Idle;
  guest.last_wallpaper_photo_id = settings.last_wallpaper_photo_id;
  guest.settings = std::move(settings);
  guest.groups = std::move(*groups);
  guest.photos = std::move(page->photos);
  return guest;
}

BootstrapResult publish_loaded_bootstrap(AppContext& app, BootstrapPayload loaded) {
  BootstrapPayload published;
  {
    // The comparison and the swap share one lock, so no settings change can slip in between and be
    // lost.
    auto state = app.state.bootstrap->lock();
    if (!state) return fail(kStateLockFailed);
    if ((*state)->settings_changes != loaded.settings_changes) {
      // Settings changed since the read began (a save that answered ok, an
      // install id made): they are newer than the ones read, and stay.
      loaded.settings = (*state)->settings;
      // This field repeats one of the settings' values, so it has to follow whichever settings are
      // kept.
      loaded.last_wallpaper_photo_id = (*state)->last_wallpaper_photo_id;
    }
    replace_held_state(**state, std::move(loaded));
    published = take_snapshot(**state);
  }
  // The state's lock is let go first, because the schedule reads the state itself.
  app.wallpaper_schedule.restart(app);
  return published;
}

BootstrapResult save_settings(AppContext& app, DesktopSettings settings) {
  // Done before the state and the database get their copies, so both hold false whatever the page
  // sent.
  settings.wifi_only = false;
  std::uint32_t old_interval = 0;
  BootstrapPayload copy;
  const std::lock_guard writes(*app.state.settings_writes);
  {
    auto state = app.state.bootstrap->lock();
    if (!state) return fail(kStateLockFailed);
    // Read before the next line overwrites it; the comparison at the end needs the previous value.
    old_interval = (*state)->settings.interval_minutes;
    change_settings(**state) = settings;
    copy = take_snapshot(**state);
  }
  auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(kAppDataInitFailed);
  const auto user_id = signed_in_user_id(copy, app.credentials);
  if (!user_id) return fail(kUserNotSignedIn);
  if (!save_desktop_settings(app.database, *dirs, *user_id, settings)) {
    return fail(kSettingsSaveFailed);
  }
  // Going from 30 to 60 minutes restarts the schedule; saving 30 again leaves its current wait
  // alone. A failed save returns earlier and restarts nothing.
  if (old_interval != settings.interval_minutes) app.wallpaper_schedule.restart(app);
  return copy;
}

BootstrapResult accept_terms(AppContext& app, std::string version) {
  // Capturing by reference and moving is sound because change_user_setting calls this at most
  // once, before it returns.
  return change_user_setting(app, [&](DesktopSettings& settings) {
    settings.terms_accepted_version = std::move(version);
  });
}

BootstrapResult mark_guide_shown(AppContext& app) {
  return change_user_setting(app, [](DesktopSettings& settings) { settings.guide_shown = true; });
}

Result<std::string, CommandError> guide_asset_path(AppContext&, std::string lang, std::string fmt) {
  // The four arguments select the overload in guide_assets.hpp, so this is no recursion. The
  // source folder is a compile-time constant.
  return guide_asset_path(lang, fmt, resource_folder(), std::filesystem::path(TOVANEL_SOURCE_DIR));
}

}  // namespace tovanel
