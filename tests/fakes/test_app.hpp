#pragma once
// A whole application handle made of doubles: the recording shell and opener,
// fresh state, a real worker pool, an empty environment, a stopped clock, an
// in-memory credential store, a database over it, a recording wallpaper
// schedule and synchronisation trigger, a counting autostart, a desktop
// and lock screen in memory, an empty playlist cache and a recording print
// spooler and no updates.
#include <chrono>

#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/worker_pool.hpp"
#include "core/app_context.hpp"
#include "core/app_state.hpp"
#include "fakes/memory_credential_store.hpp"
#include "fakes/recording_desktop.hpp"
#include "fakes/recording_lock_screen.hpp"
#include "fakes/recording_opener.hpp"
#include "fakes/recording_photo_sync.hpp"
#include "fakes/recording_shell.hpp"
#include "fakes/recording_spooler.hpp"
#include "fakes/recording_tray.hpp"
#include "fakes/recording_wallpaper_schedule.hpp"
#include "platform/package_identity.hpp"
#include "storage/object_store/object_store_config.hpp"
#include "wallpaper/rotation_playlist.hpp"

namespace tovanel::testing {

struct TestApp {
  TestApp() = default;
  // Points the object store at a fake one; its downloads may reach fake
  // servers on this machine unless `downloads` says otherwise.
  explicit TestApp(ObjectStoreConfig store, LocalAccess downloads = LocalAccess::EveryHop)
      : object_store(std::optional(std::move(store)), downloads) {}

  RecordingShell shell;
  AppState state;
  MapEnvironment env;
  UnpackagedIdentity package;
  FixedClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000))};
  RecordingOpener opener;
  MemoryCredentialStore credentials;
  Database database{credentials};
  MainWindowGate gate;
  RecordingTray tray;
  RecordingViewer viewer;
  RecordingWallpaperSchedule wallpaper_schedule;
  RecordingPhotoSync photo_sync;
  RecordingAutostart autostart;
  RecordingDesktop desktop;
  RecordingLockScreen lock_screen;
  // No object store unless a test hands one in; downloads may reach the fake
  // servers on this machine.
  ObjectStoreConfigSource object_store{std::optional<ObjectStoreConfig>{}, LocalAccess::EveryHop};
  PlaylistCache playlist;
  RecordingSpooler print_spooler;
  NoUpdates updater;
  AppContext context{shell,
                     state,
                     pool,
                     env,
                     package,
                     clock,
                     opener,
                     credentials,
                     database,
                     gate,
                     tray,
                     viewer,
                     wallpaper_schedule,
                     photo_sync,
                     autostart,

                     desktop,
                     lock_screen,
                     object_store,
                     playlist,
                     print_spooler,
                     updater};

  // Services a test puts in place of the doubles; none: the double.
  struct Swaps {
    Shell* shell = nullptr;
    PhotoSyncControl* photo_sync = nullptr;
    DesktopWallpaper* desktop = nullptr;
    LockScreen* lock_screen = nullptr;
    PrintSpooler* print_spooler = nullptr;
    WallpaperScheduleControl* wallpaper_schedule = nullptr;
    UpdateService* updater = nullptr;
  };
  // The handle with some services swapped: `context_with({.photo_sync = &real})`.
  AppContext context_with(const Swaps& swaps) {
    auto pick = []<class T>(T* swap, T& own) -> T& { return swap != nullptr ? *swap : own; };
    const AppContext& c = context;
    return AppContext{pick(swaps.shell, c.shell),
                      c.state,
                      c.pool,
                      c.env,
                      c.package,
                      c.clock,
                      c.opener,
                      c.credentials,
                      c.database,
                      c.gate,
                      c.tray,
                      c.viewer,
                      pick(swaps.wallpaper_schedule, c.wallpaper_schedule),
                      pick(swaps.photo_sync, c.photo_sync),
                      c.autostart,
                      pick(swaps.desktop, c.desktop),
                      pick(swaps.lock_screen, c.lock_screen),
                      c.object_store,
                      c.playlist,
                      pick(swaps.print_spooler, c.print_spooler),
                      pick(swaps.updater, c.updater)};
  }

  // Last, so it is the first to go: its destructor waits for running jobs,
  // which may still use everything above.
  WorkerPool pool;
};

}  // namespace tovanel::testing
