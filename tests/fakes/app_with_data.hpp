#pragma once
// A TestApp whose data folders live in a fresh temporary folder, with the
// few steps the state tests share: a stored sign-in, an in-memory state, a
// poisoned state lock.
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "auth/backend_session.hpp"
#include "fakes/test_app.hpp"
#include "storage/data_dirs.hpp"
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
