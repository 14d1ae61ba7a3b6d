#pragma once
// A TestApp whose data folders live in a fresh temporary folder, with the
// few steps the state tests share: a stored sign-in, an in-memory state, a
// poisoned state lock.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/backend_session.hpp"
#include "fakes/test_app.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

struct AppWithData {
  TempDir home;
  TestApp app;

  AppWithData() { app.env.set("APPDATA", home.path().string()); }

  AppContext& context() { return app.context; }
  AppDataDirs dirs() { return app_data_dirs(app.env, app.package).value(); }
  std::filesystem::path data_root() const {
    return home.path() / std::string(kAppIdentifier) / "Tovanel";
  }

  void store_sign_in(std::string user_id) {
    app.credentials.put(kBackendUserIdAccount, std::move(user_id));
  }

  void edit_state(const std::function<void(BootstrapPayload&)>& edit) {
    auto state = app.state.bootstrap->lock();
    ASSERT_TRUE(state);
    edit(**state);
  }
  BootstrapPayload state() {
    auto state = app.state.bootstrap->lock();
    EXPECT_TRUE(state);
    return state ? **state : BootstrapPayload{};
  }

  // An account loaded in memory, as after sign-in.
  void load_account(std::string user_id) {
    edit_state([&](BootstrapPayload& p) {
      p.signed_in = true;
      p.user_name = user_id;
      p.email = user_id;
    });
  }

  // A fresh database holding the remote group "g1", "Trip", of `user_id`,
  // whose account is loaded in memory as after sign-in.
  void sign_in_with_trip_group(const std::string& user_id) {
    ASSERT_TRUE(init_database(app.database, dirs()));
    GroupSummary group;
    group.group_id = "g1";
    group.group_name = "Trip";
    group.group_type = "remote";
    ASSERT_TRUE(upsert_group_masters(app.database, dirs(), user_id, {group}));
    load_account(user_id);
  }

  // A downloaded photo in group "g1", uploaded by `user_id`.
  void add_trip_photo(const std::string& user_id, const std::string& photo_id,
                      std::optional<std::string> original,
                      std::optional<std::string> thumbnail = std::nullopt) {
    PhotoItem photo;
    photo.photo_id = photo_id;
    photo.group_id = "g1";
    photo.uploader_id = user_id;
    photo.uploaded_at = "2024-01-01T00:00:00Z";
    photo.download_state = "downloaded";
    photo.local_original_path = std::move(original);
    photo.local_thumbnail_path = std::move(thumbnail);
    ASSERT_TRUE(upsert_photos(app.database, dirs(), {photo}));
  }

  // A holder unwinds while holding the lock: every later taker is told it failed.
  void poison_state_lock() {
    try {
      auto held = app.state.bootstrap->lock();
      throw 1;
    } catch (int) {
    }
  }

  // Every database open fails, as with a locked keyring.
  void fail_database() {
    app.credentials.fail_reads(kDatabasePassphraseAccount,
                               CredentialError::no_access("the keyring is locked"));
  }
};

}  // namespace tovanel::testing
