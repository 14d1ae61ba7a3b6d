/*
 * Ties each name a page can use to the windows it belongs to, in two tables: one of commands with
 * their handlers, one of events. The builder chosen for a command's row decides how it runs:
 * network rows take turns in arrival order, pooled rows run on pool threads, where they may wait
 * on a dialog without holding up other commands, and shell rows reach the shell's own operations.
 * The tables meet in the listen row, which hands the event table to listen_event. A new event
 * needs a row here before a page can be matched to it, and a new command needs its handler,
 * argument list and windows.
 */
#include "app/command_table.hpp"

#include <array>

#include "app/core_commands.hpp"
#include "app/shell_commands.hpp"
#include "app/update_commands.hpp"
#include "auth/availability.hpp"
#include "auth/sign_in.hpp"
#include "auth/sign_up.hpp"
#include "bridge/ipc_channel.hpp"
#include "core/thumbnail_events.hpp"
#include "export/export_commands.hpp"
#include "gallery/gallery_apply.hpp"
#include "gallery/gallery_consent.hpp"
#include "gallery/gallery_credits.hpp"
#include "gallery/gallery_download.hpp"
#include "gallery/gallery_presets.hpp"
#include "local_folder/local_folder_groups.hpp"
#include "print/print_config.hpp"
#include "print/print_job.hpp"
#include "print/print_outputs.hpp"
#include "screensaver/pin_guarded_settings.hpp"
#include "screensaver/screensaver_pin.hpp"
#include "screensaver/screensaver_windows.hpp"
#include "settings/development_reset.hpp"
#include "settings/install_report.hpp"
#include "settings/photo_lists.hpp"
#include "settings/settings_commands.hpp"
#include "sync/photo_sync_task.hpp"
#include "sync/sync_progress.hpp"
#include "viewer/viewer_commands.hpp"
#include "wallpaper/lock_screen_sync.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/selection_commands.hpp"
#include "wallpaper/wallpaper_job.hpp"

namespace tovanel {

namespace {

// These are sets, joined with |: kMain | kViewer on viewer_display_src names both windows. Adding
// a window to a row widens what that window's page may call, so a row should name just the windows
// whose pages use it. The main window has the account, settings, printing and updater rows to
// itself, and six of the nine events.
constexpr WindowSet kMain = kMainWindow;
// The viewer shares three rows with the main window: viewer_display_src, listen and unlisten. The
// export, session and folder-listing commands, and the window close and destroy operations, name
// the viewer alone. Of the events it has the reload and the close request, so a page of another
// window has no row for them.
constexpr WindowSet kViewer = kViewerWindow;
// Setting the PIN and checking it are split between windows: set_screensaver_pin belongs to the
// main window and verify_screensaver_pin to this set. A screensaver page can therefore test a PIN
// but has no row for changing one. Its images are asked for by monitorIndex, an unsigned 32-bit
// number, so each page can name the monitor it wants pictures for.
constexpr WindowSet kScreensaver = kScreensaverWindows;

// Each window hears what its page listens to, and nothing else.
constexpr std::array kPageEvents = {
    PageEvent{"bootstrap_updated", kMain},
    PageEvent{kSyncProgressEvent, kMain},
    PageEvent{"wallpaper-progress", kMain},
    PageEvent{kThumbnailReadyEvent, kMain},
    PageEvent{kGalleryProgressEvent, kMain},
    PageEvent{"print-progress", kMain},
    PageEvent{"viewer-reload", kViewer},
    PageEvent{kCloseRequestedEvent, kViewer},
    PageEvent{"screensaver-stopped", kScreensaver},
};

}  // namespace

// The span points into a constexpr array with static storage, so it stays valid for the whole run
// and callers can keep it without copying. The array deduces its length from its rows, so adding
// an event needs no count changed. An event for two windows would take one row with the sets
// joined by |, as the command rows do.
std::span<const PageEvent> page_event_table() {
  return kPageEvents;
}

// One row per command, in the pages' reading order of its arguments, with the
// windows whose pages call it.
std::vector<CommandEntry> command_table() {
  // Template arguments reach the handler by position, after the AppContext: in the listen row
  // CallingWindow becomes `window` and Text<"event"> becomes `event`. Two neighbours of the same
  // type, such as email and password in the login row, could be swapped and still compile, so
  // their order must follow the handler's parameters. The quoted names are what the page sends and
  // must match its spelling. Pooled rows also take the failure to report when the worker cannot be
  // joined. The vector is built anew on each call, and the braced list copies its entries, so
  // CommandEntry must stay copyable.
  return {
      // The sign-in, the sign-up, both availability checks, the first state
      // (it fetches group covers) and the install report wait on the backend.
      // Sign-out, guest mode and the reset replace the account those set, so
      // they take their turns with them, in arrival order.
      network_command<Text<"email">, Text<"password">>("login", kMain, login),
      network_command<>("logout", kMain, logout),
      network_command<StrictRecord<"payload", SignupRequest, parse_signup_request>>(
          "signup_pc", kMain, signup_pc),
      network_command<Text<"userId">>("check_user_id_available", kMain, check_user_id_available),
      network_command<Text<"nickname">>("check_nickname_available", kMain,
                                        check_nickname_available),
      network_command<>("enter_guest_mode", kMain, enter_guest_mode),
      sync_command<>("sync_now", kMain, sync_now),
      network_command<>("get_bootstrap", kMain, get_bootstrap),
      // Switching the PIN off takes the current one, as changing it does.
      sync_command<Record<"settings", DesktopSettings, parse_desktop_settings_value>,
                   OptionalText<"currentPin">>("save_settings", kMain, save_settings_asking_pin),
      sync_command<Text<"version">>("accept_terms", kMain, accept_terms),
      sync_command<>("mark_guide_shown", kMain, mark_guide_shown),
      sync_command<Text<"lang">, Text<"fmt">>("guide_asset_path", kMain, guide_asset_path),
      network_command<>("report_install_info", kMain, report_install_info),
      network_command<CallingWindow>("reset_development_data", kMain, reset_development_data),
      pooled_command<U32<"page">, U32<"pageSize">, OptionalTextList<"selectedGroupIds">>(
          "load_recent_photos", kMain, kPhotosTaskJoinFailed, load_recent_photos),
      pooled_command<Text<"groupId">>("load_group_selected_photos", kMain, kPhotosTaskJoinFailed,
                                      load_group_selected_photos)
          .called_by(Callers::Nobody),
      pooled_command<>("load_all_selected_photos", kMain, kPhotosTaskJoinFailed,
                       load_all_selected_photos),
      sync_command<>("open_cache_folder", kMain, open_cache_folder),
      sync_command<Text<"url">>("open_external_url", kMain, open_external_url),
      sync_command<Text<"language">>("set_tray_language", kMain, set_tray_language_command),
      sync_command<>("notify_main_ready", kMain, notify_main_ready),
      sync_command<Text<"groupId">, TextList<"photoIdsInOrder">, OptionalBool<"allowShrink">>(
          "save_group_selected_photos", kMain, save_group_selected_photos),
      pooled_command<OptionalText<"photoId">>("set_wallpaper", kMain, kWallpaperWorkerFailed,
                                              set_wallpaper),
      sync_command<TextList<"photoIds">>("clear_wallpaper_state", kMain, clear_wallpaper_state),
      sync_command<>("load_monitor_summaries", kMain, load_monitor_summaries),
      // Replies true or false; a failed join is the bare description.
      pooled_command<>("apply_lock_screen_now", kMain, kBareJoinFailure, apply_lock_screen_now),
      pooled_command<Text<"folderPath">>("add_local_folder_group", kMain, kFolderTaskJoinFailed,
                                         add_local_folder_group_task, local_group_reply),
      // Its worker returns std::uint32_t, which replies as the bare number.
      pooled_command<Text<"groupId">>("refresh_local_folder_group", kMain, kFolderTaskJoinFailed,
                                      refresh_local_folder_group),
      sync_command<Text<"groupId">>("remove_local_folder_group", kMain, remove_local_folder_group),
      sync_command<>("load_gallery_presets", kMain, load_gallery_presets),
      pooled_command<TextList<"categoryIds">, Text<"folderPath">>("download_and_register_gallery",
                                                                  kMain, kGalleryTaskJoinFailed,
                                                                  download_and_register_gallery),
      pooled_command<Text<"folderPath">, TextList<"categoryIds">>(
          "apply_gallery_as_wallpaper", kMain, kGalleryTaskJoinFailed, apply_gallery_as_wallpaper),
      sync_command<>("accept_gallery_license", kMain, accept_gallery_license),
      sync_command<>("gallery_default_folder", kMain, gallery_default_folder),
      sync_command<>("screensaver_active", kScreensaver, screensaver_active),
      sync_command<>("screensaver_stop", kScreensaver, screensaver_stop),
      sync_command<U32<"monitorIndex">>("load_screensaver_images", kScreensaver,
                                        load_screensaver_images),
      sync_command<Text<"pin">, OptionalText<"currentPin">>("set_screensaver_pin", kMain,
                                                            set_screensaver_pin),
      sync_command<Text<"pin">>("verify_screensaver_pin", kScreensaver, verify_screensaver_pin),
      // On the pool: a print or an open save dialog must not hold up other commands.
      pooled_command<Record<"config", PrintConfig, parse_print_config_value>>(
          "print_photo", kMain, kBareJoinFailure, print_photo),
      // Print Studio prints through print_photo.
      pooled_command<Record<"config", PrintConfig, parse_print_config_value>>(
          "print_to_pdf", kMain, kBareJoinFailure, print_to_pdf)
          .called_by(Callers::Nobody),
      pooled_command<Text<"paperSizeId">, Bool<"landscape">>("print_test_pattern", kMain,
                                                             kBareJoinFailure, print_test_pattern),
      pooled_command<Record<"config", PrintConfig, parse_print_config_value>, Text<"dialogTitle">>(
          "export_print_image", kMain, kBareJoinFailure, export_print_image),
      // Each waits on its pool thread while the save dialog is open.
      pooled_command<Text<"inputPath">, Record<"config", ExportConfig, parse_export_config_value>,
                     Text<"dialogTitle">>("export_image", kViewer, kBareJoinFailure, export_image),
      pooled_command<TextList<"inputPaths">, Text<"dialogTitle">>("export_pdf", kViewer,
                                                                  kBareJoinFailure, export_pdf),
      pooled_command<Text<"inputPath">, OptionalU32List<"sizes">, Text<"dialogTitle">>(
          "export_ico", kViewer, kBareJoinFailure, export_ico),
      pooled_command<Text<"path">, OptionalTextList<"playlist">>(
          "open_image_viewer", kMain, kBareJoinFailure, open_image_viewer),
      sync_command<>("viewer_get_session", kViewer, viewer_get_session),
      // The slideshow shows the viewer's display copies too.
      pooled_command<Text<"path">>("viewer_display_src", kMain | kViewer, kBareJoinFailure,
                                   viewer_display_src),
      sync_command<Text<"path">>("viewer_list_folder_images", kViewer, viewer_list_folder_images),

      // The shell's own operations.
      // Each window only for the events it may hear.
      shell_command<CallingWindow, Text<"event">>(
          "plugin:event|listen", kMain | kViewer | kScreensaver,
          [](AppContext& app, std::string window, std::string event) {
            // Wrapped in a lambda because listen_event needs the event table as a fourth argument,
            // which no page supplies; unlisten_event takes none and is named directly. The row
            // admits every window set, and the table is what narrows it: "print-progress" is
            // listed for the main window, so a viewer asking for it gets no match there. Both
            // strings arrive by value and are not used again here, so they are moved on.
            return listen_event(app, std::move(window), std::move(event), page_event_table());
          }),
      shell_command<CallingWindow, Text<"event">, U32<"eventId">>(
          "plugin:event|unlisten", kMain | kViewer | kScreensaver, unlisten_event),
      // The end-to-end suite sends its own events through it.
      shell_command<Text<"event">, OptionalJson<"payload">>("plugin:event|emit", kMain,
                                                            emit_page_event)
          .called_by(Callers::Automation),
      shell_command<>("plugin:app|version", kMain, app_version),
      shell_action<CallingWindow>(
          "plugin:window|close", kViewer,
          [](AppContext& app, std::string window) { app.shell.close_window(window); }),
      shell_action<CallingWindow>(
          "plugin:window|destroy", kViewer,
          [](AppContext& app, std::string window) { app.shell.end_window(window); }),
      // Waits on its pool thread while the chooser is open.
      pooled_command<CallingWindow, Bool<"directory">, OptionalBool<"multiple">,
                     OptionalText<"title">>("plugin:dialog|open", kMain, kBareJoinFailure,
                                            choose_folder),
      shell_action<>("plugin:process|restart", kMain, [](AppContext& app) { app.shell.restart(); }),
      pooled_command<>("plugin:updater|check", kMain, kBareJoinFailure, check_for_update),
      // Replies null once the install is in place.
      pooled_command<U32<"rid">, ChannelArg<"onEvent">, CallingWindow>(
          "plugin:updater|download_and_install", kMain, kBareJoinFailure,
          download_and_install_update),
  };
}

}  // namespace tovanel
