# The core's files that cannot share a unity group (see unity_groups.cmake): each
# defines a name another file of its folder defines too. The fuzz targets' build,
# which compiles part of the core, keeps them apart as well.
set(TOVANEL_CORE_SEPARATE
  auth/sign_in.cpp
  auth/sign_up.cpp
  auth/token_refresh.cpp
  common/process_run.cpp
  common/remove_tree.cpp
  imaging/jpeg_decoder.cpp
  imaging/pdf_document.cpp
  platform/desktop/gsettings.cpp
  platform/desktop/plasma_wallpaper.cpp
  platform/desktop/xfce_wallpaper.cpp
  print/print_outputs.cpp
  settings/photo_lists.cpp
  sync/photo_downloads.cpp
  sync/sync_run.cpp
  wallpaper/wallpaper_job.cpp
  wallpaper/wallpaper_signatures.cpp
)
