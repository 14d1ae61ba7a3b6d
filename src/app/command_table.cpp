#include "app/command_table.hpp"

#include "app/core_commands.hpp"
#include "auth/availability.hpp"
#include "auth/sign_in.hpp"
#include "auth/sign_up.hpp"
#include "export/export_commands.hpp"
#include "gallery/gallery_apply.hpp"
#include "gallery/gallery_consent.hpp"
#include "gallery/gallery_download.hpp"
#include "gallery/gallery_presets.hpp"
#include "local_folder/local_folder_groups.hpp"
#include "print/print_config.hpp"
#include "print/print_job.hpp"
#include "print/print_outputs.hpp"
#include "screensaver/screensaver_pin.hpp"
#include "screensaver/screensaver_windows.hpp"
#include "settings/development_reset.hpp"
#include "settings/install_report.hpp"
#include "settings/photo_lists.hpp"
#include "settings/settings_commands.hpp"
#include "sync/photo_sync_task.hpp"
#include "viewer/viewer_commands.hpp"
#include "wallpaper/lock_screen_sync.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/selection_commands.hpp"
#include "wallpaper/wallpaper_job.hpp"

namespace tovanel {

// One row per command, in the pages' reading order of its arguments. A row
// without a body answers as an unknown name; wiring a body is adding it as the
// row's last argument. Json<> stands for a record until its reader is built.
std::vector<CommandEntry> command_table() {
  return {
      sync_command<Text<"email">, Text<"password">>("login", login),
      sync_command<>("logout", logout),
      sync_command<StrictRecord<"payload", SignupRequest, parse_signup_request>>("signup_pc",
                                                                                 signup_pc),
      sync_command<Text<"userId">>("check_user_id_available", check_user_id_available),
      sync_command<Text<"nickname">>("check_nickname_available", check_nickname_available),
      sync_command<>("enter_guest_mode", enter_guest_mode),
      sync_command<>("sync_now", sync_now),
      sync_command<>("get_bootstrap", get_bootstrap),
      sync_command<Record<"settings", DesktopSettings, parse_desktop_settings_value>>(
          "save_settings", save_settings),
      sync_command<Text<"version">>("accept_terms", accept_terms),
      sync_command<>("mark_guide_shown", mark_guide_shown),
      sync_command<Text<"lang">, Text<"fmt">>("guide_asset_path", guide_asset_path),
      sync_command<>("report_install_info", report_install_info),
      // Refused unless the main window calls.
      sync_command<CallingWindow>("reset_development_data", reset_development_data),
      pooled_command<U32<"page">, U32<"pageSize">, OptionalTextList<"selectedGroupIds">>(
          "load_recent_photos", kPhotosTaskJoinFailed, load_recent_photos),
      pooled_command<Text<"groupId">>("load_group_selected_photos", kPhotosTaskJoinFailed,
                                      load_group_selected_photos),
      pooled_command<>("load_all_selected_photos", kPhotosTaskJoinFailed, load_all_selected_photos),
      sync_command<>("open_cache_folder", open_cache_folder),
      sync_command<Text<"url">>("open_external_url", open_external_url),
      sync_command<Text<"language">>("set_tray_language", set_tray_language_command),
      sync_command<>("notify_main_ready", notify_main_ready),
      sync_command<Text<"groupId">, TextList<"photoIdsInOrder">, OptionalBool<"allowShrink">>(
          "save_group_selected_photos", save_group_selected_photos),
      pooled_command<OptionalText<"photoId">>("set_wallpaper", kWallpaperWorkerFailed,
                                              set_wallpaper),
      sync_command<TextList<"photoIds">>("clear_wallpaper_state", clear_wallpaper_state),
      sync_command<>("load_monitor_summaries", load_monitor_summaries),
      // Replies true or false; a failed join is the bare description.
      pooled_command<>("apply_lock_screen_now", kBareJoinFailure, apply_lock_screen_now),
      pooled_command<Text<"folderPath">>("add_local_folder_group", kFolderTaskJoinFailed,
                                         add_local_folder_group_task, local_group_reply),
      // Its worker returns std::uint32_t, which replies as the bare number.
      pooled_command<Text<"groupId">>("refresh_local_folder_group", kFolderTaskJoinFailed,
                                      refresh_local_folder_group),
      sync_command<Text<"groupId">>("remove_local_folder_group", remove_local_folder_group),
      sync_command<>("load_gallery_presets", load_gallery_presets),
      pooled_command<TextList<"categoryIds">, Text<"folderPath">>(
          "download_and_register_gallery", kGalleryTaskJoinFailed, download_and_register_gallery),
      pooled_command<Text<"folderPath">, TextList<"categoryIds">>(
          "apply_gallery_as_wallpaper", kGalleryTaskJoinFailed, apply_gallery_as_wallpaper),
      sync_command<>("accept_gallery_license", accept_gallery_license),
      sync_command<>("gallery_default_folder", gallery_default_folder),
      sync_command<>("screensaver_active", screensaver_active),
      sync_command<>("screensaver_stop", screensaver_stop),
      sync_command<U32<"monitorIndex">>("load_screensaver_images", load_screensaver_images),
      sync_command<Text<"pin">>("set_screensaver_pin", set_screensaver_pin),
      sync_command<Text<"pin">>("verify_screensaver_pin", verify_screensaver_pin),
      // On the pool: a print or an open save dialog must not hold up other commands.
      pooled_command<Record<"config", PrintConfig, parse_print_config_value>>(
          "print_photo", kBareJoinFailure, print_photo),
      pooled_command<Record<"config", PrintConfig, parse_print_config_value>>(
          "print_to_pdf", kBareJoinFailure, print_to_pdf),
      pooled_command<Text<"paperSizeId">, Bool<"landscape">>("print_test_pattern", kBareJoinFailure,
                                                             print_test_pattern),
      pooled_command<Record<"config", PrintConfig, parse_print_config_value>, Text<"dialogTitle">>(
          "export_print_image", kBareJoinFailure, export_print_image),
      // Each waits on its pool thread while the save dialog is open.
      pooled_command<Text<"inputPath">, Record<"config", ExportConfig, parse_export_config_value>,
                     Text<"dialogTitle">>("export_image", kBareJoinFailure, export_image),
      pooled_command<TextList<"inputPaths">, Text<"dialogTitle">>("export_pdf", kBareJoinFailure,
                                                                  export_pdf),
      pooled_command<Text<"inputPath">, OptionalU32List<"sizes">, Text<"dialogTitle">>(
          "export_ico", kBareJoinFailure, export_ico),
      pooled_command<Text<"path">, OptionalTextList<"playlist">>(
          "open_image_viewer", kBareJoinFailure, open_image_viewer),
      sync_command<>("viewer_get_session", viewer_get_session),
      pooled_command<Text<"path">>("viewer_display_src", kBareJoinFailure, viewer_display_src),
      sync_command<Text<"path">>("viewer_list_folder_images", viewer_list_folder_images),
  };
}

}  // namespace tovanel
