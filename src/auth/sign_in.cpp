/*
 * Moves the program between an account, the local guest and the signed-out state. Each move
 * changes the stored credentials under the sign_in_writes mutex, then replaces the in-memory
 * bootstrap state and answers with a snapshot, stopping or restarting the wallpaper schedule to
 * match. login first has the backend's reply pass every check, and later fills the new state from
 * the local database and triggers the photo synchronisation. Side steps such as saving the device
 * type only log their failures, so they do not stop the move.
 */
#include "auth/sign_in.hpp"

#include <array>
#include <chrono>
#include <mutex>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "auth/service_unreachable.hpp"
#include "common/command_error.hpp"
#include "common/failure_of.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "common/unicode_case.hpp"
#include "common/unicode_space.hpp"
#include "common/utf8_text.hpp"
#include "core/backend_endpoint.hpp"
#include "core/backend_session.hpp"
#include "core/failure_log.hpp"
#include "core/token_replies.hpp"
#include "settings/settings_commands.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/user_records.hpp"
#include "sync/group_covers.hpp"

namespace tovanel {

namespace {

using namespace std::chrono_literals;

// Searched for as substrings of lower-cased text, so Latin entries must be lower case here. A
// short entry covers the longer ones that contain it.
constexpr std::array<std::string_view, 11> kUserNotFoundPhrases{
    "user_not_found", "not_found",        "not found",  "does not exist",
    "no such user",   "사용자가 없",      "회원이 없",  "회원이 아닙",
    "가입되지 않",    "가입된 회원이 아", "존재하지 않"};
constexpr std::array<std::string_view, 6> kWrongPasswordPhrases{
    "password",         "비밀번호",          "credential",
    "invalid_password", "password_mismatch", "wrong_password"};

std::unexpected<CommandError> fail(CommandError error) {
  return std::unexpected(std::move(error));
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& phrases) {
  for (const auto phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

std::uint16_t status_number(long status) {
  return static_cast<std::uint16_t>(status);
}

// Puts `state` in place of the in-memory one and answers the snapshot of it.
// A failed lock keeps the old state; the caller replies with the new one all
// the same.
BootstrapPayload replace_state(AppContext& app, BootstrapPayload state) {
  auto held = app.state.bootstrap->lock();
  if (!held) return state;
  replace_held_state(**held, std::move(state));
  return take_snapshot(**held);
}

// The flag is set only after enable() succeeds, so a refusal leaves it off and a later sign-in
// asks again. `settings` is changed in place, and login's state carries the flag even when saving
// it fails.
void start_with_login_once(AppContext& app, const AppDataDirs& dirs, std::string_view user_id,
                           DesktopSettings& settings) {
  if (settings.autostart_enabled) return;
  if (!app.autostart.enable()) return;
  settings.autostart_enabled = true;
  // Started with the login already; the stored flag only spares asking again.
  if (auto saved = save_desktop_settings(app.database, dirs, user_id, settings); !saved) {
    append_auth_log(dirs, "start-with-login setting not saved: " + saved.error(), app.clock);
  }
}

}  // namespace

CommandError classify_login_failure(long status, std::string_view body) {
  const std::string text = utf8_lossy(body);
  const auto message = server_error_message(text);
  // The whole body and the message taken from it are searched together, so a phrase in either one
  // counts. Only this copy is lower-cased; the message sent to the page keeps its case.
  std::string search = unicode_lower(text);
  if (message) {
    search.push_back(' ');
    search += unicode_lower(*message);
  }
  // The order decides when several signs are present. A 401 whose body says "no such user" gives
  // AUTH_USER_NOT_FOUND, because a phrase from this list comes before the status test below. A 404
  // that mentions a password ends here too.
  if (contains_any(search, kUserNotFoundPhrases) || status == 404) {
    return CommandError("AUTH_USER_NOT_FOUND");
  }
  if (contains_any(search, kWrongPasswordPhrases) || status == 401) {
    return CommandError("AUTH_INVALID_PASSWORD");
  }
  if (message) {
    return CommandError("AUTH_LOGIN_FAILED")
        .with_param_u16("status", status_number(status))
        .with_param_str("message", *message);
  }
  return CommandError("AUTH_LOGIN_FAILED_STATUS_ONLY")
      .with_param_u16("status", status_number(status));
}

BackendStateResult login(AppContext& app, const std::string& email, const std::string& password) {
  const std::string_view user_id = trim_unicode_space(email);
  if (user_id.empty() || password.empty()) return fail(CommandError("AUTH_INPUT_MISSING"));
  // Read before the new sign-in overwrites it; the guest migration below depends on who was here
  // before.
  const auto previous_user = load_backend_user_id(app.credentials);

  auto client = HttpClient::create({.total_timeout = 10s});
  if (!client) return fail(CommandError("AUTH_LOGIN_CLIENT_INIT_FAILED"));
  nlohmann::ordered_json request;
  request["userId"] = user_id;
  request["password"] = password;
  auto reply =
      client->post_json(backend_base_url(app.env) + "/api/auth/login",
                        request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!reply) {
    return fail(service_unreachable(app, "sign-in", reply.error()));
  }
  if (!is_success_status(reply->status)) {
    return fail(classify_login_failure(reply->status, reply->body));
  }

  // All checks on the reply come before the first credential write, so a reply that cannot be used
  // leaves the earlier sign-in and state as they were.
  const auto response = parse_login_response(reply->body);
  // A blank id would read back as signed out and key the user's rows by "".
  if (!response || is_blank(response->user_id)) {
    return fail(CommandError("AUTH_LOGIN_RESPONSE_INVALID"));
  }
  if (response->backend_access_token.empty() || response->backend_refresh_token.empty()) {
    return fail(CommandError("AUTH_LOGIN_NO_TOKEN"));
  }
  if (!is_bearer_token_type(response->token_type)) {
    return fail(CommandError("AUTH_TOKEN_TYPE_UNSUPPORTED"));
  }
  if (response->expires_in == 0) return fail(CommandError("AUTH_TOKEN_EXPIRES_INVALID"));
  {
    // logout and enter_guest_mode take the same mutex, so the entries of two moves cannot mix. The
    // block ends before the database work, which does not need it.
    std::lock_guard<std::mutex> writing(*app.state.sign_in_writes);
    TRY(store_backend_session(app.credentials, response->user_id, response->backend_access_token,
                              response->backend_refresh_token));
  }

  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(CommandError(kAppDataInitFailed));
  const std::string& new_user = response->user_id;
  // Rows move only on a direct step from guest to account: with no previous user, or another
  // account, nothing is moved. The second test keeps the guest's rows from being moved onto
  // themselves. A failed move is logged and the sign-in goes on.
  if (previous_user == kGuestUserId && new_user != kGuestUserId) {
    if (auto moved = migrate_guest_data(app.database, *dirs, kGuestUserId, new_user); !moved) {
      append_group_cover_log(dirs->logs, "guest data migration failed: " + moved.error(),
                             app.clock);
    }
  }

  // The outer layer tells whether the read worked, the inner one whether a row exists. Either one
  // missing gives the default settings.
  auto stored_settings = fetch_desktop_settings(app.database, *dirs, new_user);
  DesktopSettings settings = stored_settings && *stored_settings ? std::move(**stored_settings)
                                                                 : default_desktop_settings();
  // Has to run before `settings` is moved into the state, or the reply would lack the new flag.
  start_with_login_once(app, *dirs, new_user, settings);
  if (response->device_type) {
    if (auto saved = save_member_device_type(app.database, *dirs, new_user, *response->device_type);
        !saved) {
      append_auth_log(*dirs, "device type not saved: " + saved.error(), app.clock);
    }
  }

  // Starting from the signed-out payload gives a defined value to whatever is not set below,
  // including groups or photos that cannot be read.
  BootstrapPayload state = signed_out_bootstrap();
  state.signed_in = true;
  state.user_name = new_user;
  state.email = new_user;
  // Set before the run is triggered, so that a quick run's final status lands on top of this one
  // and not beneath it.
  state.sync_status = SyncStatus::Syncing;
  // Copied while `settings` is still whole; it is moved from two lines below.
  state.last_wallpaper_photo_id = settings.last_wallpaper_photo_id;
  state.device_type = fetch_member_device_type(app.database, *dirs, new_user);
  state.settings = std::move(settings);
  if (auto groups = fetch_group_summaries(app.database, *dirs, new_user)) {
    state.groups = std::move(*groups);
    hydrate_cover_data_urls(state.groups);
  }
  if (auto photos = fetch_first_photo_page(app.database, *dirs, new_user)) {
    state.photos = std::move(*photos);
  }
  BootstrapPayload stored = replace_state(app, std::move(state));
  // Stopped before the trigger, so that a restart made by the new run is not undone here.
  app.wallpaper_schedule.stop(app);

  if (!app.photo_sync.trigger_photo_sync(app)) {
    // No run will end this "syncing" or restart the schedule: do both here.
    stored.sync_status = SyncStatus::Idle;
    // The reply already says idle in case this lock fails. When it succeeds, the fresh snapshot
    // also picks up what changed since replace_state.
    if (auto held = app.state.bootstrap->lock()) {
      (*held)->sync_status = SyncStatus::Idle;
      stored = take_snapshot(**held);
    }
    app.wallpaper_schedule.restart(app);
  }
  return stored;
}

BackendStateResult logout(AppContext& app) {
  {
    // Keeps a sign-in on another thread from writing its entries while these are being removed.
    std::lock_guard<std::mutex> writing(*app.state.sign_in_writes);
    // Signed out all the same: the page and the next start see no session.
    log_if_failed(app_log(app), "sign-in not removed from the keyring",
                  clear_backend_session(app.credentials));
  }
  app.wallpaper_schedule.stop(app);
  auto held = app.state.bootstrap->lock();
  if (!held) return fail(CommandError(kStateLockFailed));
  replace_held_state(**held, signed_out_bootstrap());
  return take_snapshot(**held);
}

BackendStateResult enter_guest_mode(AppContext& app) {
  const auto dirs = app_data_dirs(app.env, app.package);
  if (!dirs) return fail(CommandError(kAppDataInitFailed));
  {
    std::lock_guard<std::mutex> writing(*app.state.sign_in_writes);
    // Cleared before the guest's id is written, so that the id does not end up beside an account's
    // tokens. The guest gets an id entry and no tokens.
    log_if_failed(app_log(app), "sign-in not removed from the keyring",
                  clear_backend_session(app.credentials));
    // A failure here ends the move before the database or the in-memory state is touched.
    if (auto written =
            app.credentials.write(kCredentialService, kBackendUserIdAccount, kGuestUserId);
        !written) {
      const std::string_view code = written.error().kind == CredentialErrorKind::NoAccess
                                        ? "AUTH_KEYRING_OPEN_FAILED"
                                        : "AUTH_KEYRING_WRITE_FAILED";
      return fail(CommandError(code).with_param_str("storeKey", "labels.settings.userInfoStore"));
    }
  }
  // Saved before load_guest_bootstrap reads the same database, so the loaded state can already
  // reflect it.
  if (auto saved = save_member_device_type(app.database, *dirs, kGuestUserId, 2); !saved) {
    append_auth_log(*dirs, "guest device type not saved: " + saved.error(), app.clock);
  }
  auto guest = load_guest_bootstrap(app.database, *dirs);
  if (!guest) return fail(guest.error());
  BootstrapPayload reply = replace_state(app, std::move(*guest));
  // No synchronisation is triggered for the guest, so the schedule restarts right away, once the
  // guest's state is in place.
  app.wallpaper_schedule.restart(app);
  return reply;
}

}  // namespace tovanel
