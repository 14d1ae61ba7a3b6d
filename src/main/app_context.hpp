#pragma once
// The application handle: the services a command body or background task
// reaches through the program. Everything in it lives as long as the program;
// tests fill it with doubles.
#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/worker_pool.hpp"
#include "image_viewer/viewer_opener.hpp"
#include "main/app_state.hpp"
#include "main/main_window_gate.hpp"
#include "main/shell.hpp"
#include "main/tray.hpp"
#include "platform/opener.hpp"
#include "platform/credential_store.hpp"
#include "platform/package_identity.hpp"
#include "storage/db/database.hpp"
#include "wallpaper/wallpaper_schedule.hpp"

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
};

}  // namespace tovanel
