/*
 * Builds the world for a wallpaper test around one signed-in user in group g1, whose data folders
 * follow from an APPDATA set to a temporary home. A test first seeds photo rows and picture files,
 * then runs the job or plan(), and at last reads the outcome back from the database, the log file
 * and the shell's events. Seeding has to come before the run, because candidates are fetched from
 * the database when the run starts. The SQL helpers open a new connection per call, so they share
 * nothing but the stored data.
 */
#pragma once
// A signed-in user with a data folder of its own, photos in one group made at
// test time, a fake object store and a desktop in memory: what the wallpaper
// job and its planning run need.
#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/http_client.hpp"
#include "common/result.hpp"
#include "core/backend_session.hpp"
#include "fakes/fake_object_store.hpp"
#include "fakes/test_app.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_rows.hpp"
#include "storage/db/user_records.hpp"
#include "storage/db/wallpaper_records.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "wallpaper/monitor_inventory.hpp"
#include "wallpaper/wallpaper_engine.hpp"
#include "wallpaper/wallpaper_originals.hpp"

namespace tovanel::testing {

// The bucket name has to match the one the fixture's `store` member is built with. Both keys stay
// unset, so the app gets a store without credentials.
inline ObjectStoreConfig fake_store_config(const FakeObjectStore& store) {
  return ObjectStoreConfig{.bucket = "photos",
                           .endpoint = store.url() + "/",
                           .region = "r",
                           .access_key = std::nullopt,
                           .secret_key = std::nullopt,
                           .public_base_url = std::nullopt,
                           .ca_file = std::nullopt};
}

// The fields of a photo row the job reads; texts as stored, none as NULL.
struct SeededPhoto {
  std::string id;
  std::optional<std::string> original{};
  std::optional<std::string> thumbnail{};
  std::optional<std::string> object_key{};
  // Photos share this upload time unless a test sets another, so it does not tell seeded rows
  // apart.
  std::optional<std::string> uploaded_at = "2024-01-01 10:00:00";
};

// Owns all that a run touches, and is meant to be built anew for each test or table case, so that
// rows, events and log lines do not mix.
class WallpaperJobFixture {
 public:
  static constexpr const char* kUser = "user-1";

  // With `with_store` false the app is built without any store configuration, while the fake store
  // itself still exists and can take objects.
  explicit WallpaperJobFixture(bool with_store = true) {
    if (with_store) {
      app_.emplace(fake_store_config(store));
    } else {
      app_.emplace();
    }
    // Must be set before the first dirs() call, which works the folders out from this environment.
    app_->env.set("APPDATA", home.path().string());
    // The guard is held to the end of the constructor. The first dereference opens the result of
    // lock(), the arrow then reaches the state.
    auto state = app_->state.bootstrap->lock();
    (*state)->signed_in = true;
    (*state)->email = kUser;
    (*state)->user_name = kUser;
    (*state)->settings.enabled_group_ids = {"g1"};
    (*state)->settings.lockscreen_enabled = false;
  }

  TestApp& app() { return *app_; }
  AppContext& context() { return app_->context; }
  // Worked out afresh on each call, so a later change to the app's environment shows at once.
  AppDataDirs dirs() { return app_data_dirs(app_->env, app_->package).value(); }
  HttpClient& client() { return client_; }

  // An ASSERT in here leaves just this helper: the test is marked as failed but its next line
  // still runs.
  void exec(const std::string& sql) {
    auto connection = app_->database.open(dirs().db);
    ASSERT_TRUE(connection) << connection.error();
    ASSERT_TRUE(connection->exec(sql)) << sql;
  }
  // Reads column 0 of the first row, so the query must give one, as COUNT(*) does. ASSERT cannot
  // be used in a function that returns a value, hence the EXPECT.
  long long count(const std::string& sql) {
    auto connection = app_->database.open(dirs().db).value();
    auto rows = connection.prepare(sql).value();
    EXPECT_TRUE(rows.step().value());
    return rows.column_int64(0);
  }
  // Column 0 of all rows in query order. SQL NULL comes back as the text "NULL", which lets a test
  // compare it like any other value.
  std::vector<std::string> texts(const std::string& sql) {
    auto connection = app_->database.open(dirs().db).value();
    auto rows = connection.prepare(sql).value();
    std::vector<std::string> values;
    while (rows.step().value()) values.push_back(rows.column_text(0).value_or("NULL"));
    return values;
  }

  // A PNG of one colour in the photos folder of the test.
  std::filesystem::path picture(const std::string& name, std::array<std::uint8_t, 3> rgb,
                                int width = 64, int height = 48) {
    const auto path = home.path() / "pictures" / name;
    // The first picture creates the folder; a test that writes a file there by hand relies on an
    // earlier call.
    std::filesystem::create_directories(path.parent_path());
    write_solid_png(path, width, height, rgb);
    return path;
  }

  // May be called more than once on a fixture: the group row is ignored when it is already there.
  // Photo ids must be new, and a path is stored as given, whether or not a file exists there.
  void seed(const std::vector<SeededPhoto>& photos) {
    exec(
        fmt::format("INSERT OR IGNORE INTO group_masters (group_id, group_name, user_id) VALUES "
                    "('g1', 'g', {})",
                    sql_string_literal(kUser)));
    // Numbering starts over with each call: after p1 and p2 took 1 and 2, a photo from a second
    // call gets 1 again.
    int order = 0;
    for (const auto& p : photos) {
      // Gives a quoted SQL literal, or the bare keyword NULL for an unset field, so that the
      // column is really null and not an empty text.
      const auto text = [](const std::optional<std::string>& v) {
        return v ? sql_string_literal(*v) : std::string("NULL");
      };
      exec(fmt::format(
          "INSERT INTO photos (photo_id, group_id, uploader_id, uploader_name, "
          "local_original_path, "
          "local_thumbnail_path, original_object_key, uploaded_at) VALUES ({}, 'g1', 'up', 'up', "
          "{}, {}, {}, {})",
          sql_string_literal(p.id), text(p.original), text(p.thumbnail), text(p.object_key),
          text(p.uploaded_at)));
      // No columns are named here, so the values must keep the order of the table's columns.
      exec(fmt::format("INSERT INTO group_selected_photos VALUES ({}, 'g1', {}, {}, 'now', 'now')",
                       sql_string_literal(kUser), sql_string_literal(p.id), ++order));
    }
  }

  // `count` photos p1, p2, ... with originals of distinct colours.
  void seed_local(int photo_count) {
    std::vector<SeededPhoto> photos;
    for (int i = 1; i <= photo_count; ++i) {
      // The cast wraps at 256: photo 6 gets 240 and photo 7 gets 280 - 256 = 24. Shades first
      // repeat at photo 33.
      const auto shade = static_cast<std::uint8_t>(40 * i);
      photos.push_back(
          {.id = "p" + std::to_string(i),
           .original = picture("p" + std::to_string(i) + ".png", {shade, 20, 200}).string()});
    }
    seed(photos);
  }

  std::vector<PhotoItem> candidates() {
    return fetch_all_selected_photos(app_->database, dirs(), kUser).value();
  }

  std::string device_id() {
    return get_or_create_local_device_id(app_->database, dirs().db).value();
  }

  // One planning run over the stored selection, as the job makes it.
  Result<std::vector<AppliedWallpaper>, CommandError> plan(const WallpaperRenderTools& tools = {}) {
    // The order matters: the pool is resolved from `photos`, and planning then takes both.
    // `skipped` is the fixture's member, so a test can read it after the run.
    const auto dirs_now = dirs();
    const auto photos = candidates();
    const auto pool =
        resolve_wallpaper_assets(app_->context, dirs_now, kUser, client_, photos, skipped);
    const auto monitors = load_monitors();
    const std::string device = device_id();
    // The same group that seed() files its photos under.
    const std::vector<std::string> groups = {"g1"};
    return plan_and_render_wallpapers(
        WallpaperPlanInput{app_->context, dirs_now, kUser, client_, device, monitors, groups,
                           photos, pool, skipped},
        tools);
  }

  std::vector<MonitorSummary> load_monitors() {
    return load_monitor_inventory(app_->context).value();
  }

  // The log's messages without their time stamps.
  std::vector<std::string> log_messages() {
    const auto file = dirs().logs / "wallpaper.log";
    std::vector<std::string> messages;
    // No log file yet counts as no messages.
    if (!std::filesystem::exists(file)) return messages;
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);) {
      // Cuts behind the first "] ", which ends the time stamp; a later "] " inside the message is
      // kept.
      messages.push_back(line.substr(line.find("] ") + 2));
    }
    return messages;
  }
  std::vector<std::string> log_lines_with(std::string_view prefix) {
    std::vector<std::string> found;
    for (auto& line : log_messages()) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }

  // "current phase message" of every "wallpaper-progress" event out of the
  // job's 6 steps; "current/total phase CODE" of one counting renders, whose
  // coded message carries the same two numbers.
  std::vector<std::string> progress() {
    std::vector<std::string> seen;
    for (const auto& event : app_->shell.events_named("wallpaper-progress")) {
      const auto payload = nlohmann::json::parse(event.payload);
      const int current = payload["current"].get<int>();
      const int total = payload["total"].get<int>();
      const auto phase = payload["phase"].get<std::string>();
      const auto message = payload["message"].get<std::string>();
      // A message that opens with a brace is JSON with a code and parameters; other messages are
      // plain text. For example, current 1 of 2 becomes "1/2 render WALLPAPER_RENDERING", while
      // step 3 becomes "3 plan Planning monitor wallpapers".
      if (message.starts_with("{")) {
        const auto coded = nlohmann::json::parse(message);
        EXPECT_EQ(coded["params"]["current"], current) << message;
        EXPECT_EQ(coded["params"]["total"], total) << message;
        seen.push_back(
            fmt::format("{}/{} {} {}", current, total, phase, coded["code"].get<std::string>()));
      } else {
        EXPECT_EQ(total, 6) << message;
        seen.push_back(fmt::format("{} {} {}", current, phase, message));
      }
    }
    return seen;
  }

  // Members are destroyed in reverse order, so the app goes before the store it talks to and the
  // folder it writes in. Keep `home` and `store` above `app_`.
  TempDir home;
  FakeObjectStore store{"photos"};
  std::vector<std::string> skipped;

 private:
  // Optional because the constructor picks one of two ways to build it; it is filled in both
  // branches, so app() may dereference it.
  std::optional<TestApp> app_;
  HttpClient client_ = HttpClient::create({}).value();
};

}  // namespace tovanel::testing
