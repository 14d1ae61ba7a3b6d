#pragma once
// The application handle: the services a command body or background task
// reaches through the program. Everything in it lives as long as the program;
// tests fill it with doubles.
#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/worker_pool.hpp"
#include "core/app_state.hpp"
#include "core/main_window_gate.hpp"
#include "core/photo_sync.hpp"
#include "core/shell.hpp"
#include "core/tray_host.hpp"
#include "core/update_service.hpp"
#include "core/viewer_opener.hpp"
#include "core/wallpaper_playlist.hpp"
#include "core/wallpaper_schedule.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/credential_store.hpp"
#include "platform/desktop/desktop_wallpaper.hpp"
#include "platform/desktop/lock_screen.hpp"
#include "platform/opener.hpp"
#include "platform/package_identity.hpp"
#include "platform/print_spooler.hpp"
#include "storage/db/database.hpp"
#include "storage/object_store/object_store_config.hpp"

namespace tovanel {

struct AppContext {
  Shell& shell;
  AppState& state;
  WorkerPool& pool;
  const Environment& env;
  const PackageIdentity& package;
  const Clock& clock;
  Opener& opener;
  CredentialStore& credentials;
  Database& database;
  MainWindowGate& gate;
  TrayHost& tray;
  ViewerOpener& viewer;
  WallpaperScheduleControl& wallpaper_schedule;
  PhotoSyncControl& photo_sync;
  AutostartService& autostart;
  DesktopWallpaper& desktop;
  LockScreen& lock_screen;
  const ObjectStoreConfigSource& object_store;
  PlaylistCache& playlist;
  PrintSpooler& print_spooler;
  UpdateService& updater;
};

}  // namespace tovanel
