#pragma once
// The services a command body or background task reaches through the program:
// what the Parts call the application handle. Everything in it lives as long as
// the program; tests fill it with doubles.
#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/worker_pool.hpp"
#include "main/app_state.hpp"
#include "main/shell.hpp"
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
  WallpaperScheduleControl& wallpaper_schedule;
};

}  // namespace tovanel
