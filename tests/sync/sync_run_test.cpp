// The synchronisation run against the fake backend and object store: its
// events and log, token refreshes, the requests it sends, overlapping runs,
// a sign-out while it works, interrupted download passes and lists, and what
// a later run fetches again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>
#include <tuple>

#include "app/command_table.hpp"
#include "auth/sign_in.hpp"
#include "bridge/dispatcher.hpp"
#include "common/http_client.hpp"
#include "common/http_transfers.hpp"
#include "core/backend_session.hpp"
#include "fakes/fake_backend.hpp"
#include "fakes/fake_object_store.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "storage/db/photo_writes.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "sync/photo_sync_task.hpp"
#include "sync/sync_run.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Leaves both keys unset. The bucket name becomes the first part of the path the fake store
// records, so the key "t/p2.jpg" is requested as "/photos/t/p2.jpg"; tests that compare request
// paths depend on this name.
ObjectStoreConfig unsigned_store(const testing::FakeObjectStore& store) {
  return ObjectStoreConfig{.bucket = "photos",
                           .endpoint = store.url() + "/",
                           .region = "ap-northeast-2",
                           .access_key = std::nullopt,
                           .secret_key = std::nullopt,
                           .public_base_url = std::nullopt,
                           .ca_file = std::nullopt};
}

// The object keys follow from the id: "p1" gives "t/p1.jpg" and "o/p1.jpg", the same keys under
// which SetUp stores its pictures. The id is pasted in unescaped, so it must not hold quotes or
// backslashes.
std::string photo_json(const std::string& id) {
  return R"({"id":")" + id + R"(","thumbnailObjectKey":"t/)" + id +
         R"(.jpg","originalObjectKey":"o/)" + id + R"(.jpg","uploadedAt":"2024-05-01T00:00:00Z"})";
}

// An empty list gives {"photos":[]}, a valid answer with nothing new, which is not the same as a
// reply that never arrives. The comma goes before each item but the first.
std::string photos_reply(const std::vector<std::string>& ids) {
  std::string items;
  for (const auto& id : ids) items += (items.empty() ? "" : ",") + photo_json(id);
  return R"({"photos":[)" + items + "]}";
}

// A photo of g1 as an earlier run stored it.
PhotoItem stored_photo(const std::string& id, const std::string& uploaded_at) {
  // No object keys and no local paths are set here; a test adds those it needs before it stores
  // the row. `uploaded_at` matters because the cursor of the group's next request comes from it.
  PhotoItem photo;
  photo.photo_id = id;
  photo.group_id = "g1";
  photo.uploader_id = "u";
  photo.uploaded_at = uploaded_at;
  return photo;
}

// Gives each test a signed-in user "user-1", an initialised database in a temporary folder, two
// groups and the pictures of p1 and p2. A photo list is not prepared, so a test that gets as far
// as asking for photos sets its own replies. Tests either call photo_sync_task and find the run
// finished on return, or start a run in the background and must wait for its events.
struct SyncFixture : ::testing::Test {
  // `downloads`: the stored pictures' rule for plain http; the fake store
  // runs on this machine.
  explicit SyncFixture(LocalAccess downloads = LocalAccess::EveryHop)
      : app(unsigned_store(store), downloads) {}

  // Members are built in the order they are declared. `app` is given the store's address, so the
  // store must come before it, and `context` is made from `app` and points at `real_sync`, so it
  // must stay after both.
  testing::FakeObjectStore store{"photos"};
  testing::FakeBackend backend;
  testing::TempDir home;
  testing::TestApp app;
  BackgroundPhotoSync real_sync;
  // The application handle with the real trigger in place of the recording one.
  AppContext context = app.context_with({.photo_sync = &real_sync});

  void SetUp() override {
    // The environment has to be filled before the first call of dirs(), which works out its
    // folders from it; init_database below already needs them.
    app.env.set("APPDATA", home.path().string());
    app.env.set("MYRTEL_BACKEND_URL", backend.url());
    ASSERT_TRUE(init_database(app.database, dirs()));
    app.credentials.put(kBackendUserIdAccount, "user-1");
    app.credentials.put(kBackendAccessTokenAccount, "access-1");
    app.credentials.put(kBackendRefreshTokenAccount, "refresh-1");
    // This guard is held until SetUp returns, so nothing added below may call state() or otherwise
    // take the bootstrap lock.
    auto state = app.state.bootstrap->lock();
    ASSERT_TRUE(state);
    (*state)->signed_in = true;
    (*state)->user_name = "user-1";
    (*state)->email = "user-1";
    // This is the standing answer, given to as many requests as come. A reply added with
    // queue_reply is used first and once, after which requests get this one again.
    backend.set_json("/api/desktop/groups", 200,
                     R"({"data":[{"id":"g1","name":"One"},{"id":"g2","name":"Two"}]})");
    for (const char* id : {"p1", "p2"}) {
      store.put(std::string("t/") + id + ".jpg", {.body = std::string("thumb ") + id});
      store.put(std::string("o/") + id + ".jpg", {.body = std::string("original ") + id});
    }
  }

  // Worked out anew on each call from the current environment. value() throws if there is no
  // result, which fails the test at once.
  AppDataDirs dirs() { return app_data_dirs(app.env, app.package).value(); }
  // The path is only put together, not created: folder("g1", "originals") ends in
  // users/user-1/groups/g1/originals. The user's name is fixed to the one SetUp signs in.
  fs::path folder(const std::string& group, const std::string& kind) {
    return dirs().users / "user-1" / "groups" / group / kind;
  }

  // Each event as "phase current/total message", bootstrap_updated as its name.
  std::vector<std::string> event_lines() const {
    std::vector<std::string> lines;
    for (const auto& e : app.shell.events()) {
      // Other events are kept by name alone, so their payload is not compared here. For progress
      // events the message stays as the raw JSON text the page receives, which makes the
      // comparison cover its code and parameters too.
      if (e.name != "sync-progress") {
        lines.push_back(e.name);
        continue;
      }
      const json p = json::parse(e.payload);
      lines.push_back(
          p["phase"].get<std::string>() + " " + std::to_string(p["current"].get<int>()) + "/" +
          std::to_string(p["total"].get<int>()) + " " + p["message"].get<std::string>());
    }
    return lines;
  }

  // The log's messages with every duration written as N.
  std::vector<std::string> log_lines() {
    const fs::path log = dirs().logs / "photo_sync.log";
    std::vector<std::string> lines;
    // A run that logged nothing may leave no file; that reads as an empty list and not as an
    // error.
    if (!fs::exists(log)) return lines;
    std::istringstream in(testing::read_file(log));
    std::string line;
    // Only numbers after "_ms=" are replaced: "elapsed_ms=37 count=2" becomes "elapsed_ms=N
    // count=2", so counts are still compared exactly while times may vary from run to run.
    const std::regex durations("(_ms=)[0-9]+");
    while (std::getline(in, line)) {
      // Drops the prefix up to and including the first "] ", leaving the message itself to
      // compare.
      line = line.substr(line.find("] ") + 2);
      lines.push_back(std::regex_replace(line, durations, "$1N"));
    }
    return lines;
  }

  // The lines that name no photo.
  static std::vector<std::string> run_lines(const std::vector<std::string>& lines) {
    // Together with photo_lines this splits the log into parts whose order is fixed. Comparing the
    // whole log at once would fail whenever two downloads happened to log in another order.
    std::vector<std::string> kept;
    for (const auto& line : lines) {
      if (line.find("photo_id=") == std::string::npos) kept.push_back(line);
    }
    return kept;
  }
  static std::vector<std::string> photo_lines(const std::vector<std::string>& lines,
                                              const std::string& photo_id) {
    std::vector<std::string> kept;
    // The space at the end closes the id: "photo_id=m1 " does not match a line of m10. A line that
    // ended right after the id would not be found.
    const std::string tag = "photo_id=" + photo_id + " ";
    for (const auto& line : lines) {
      if (line.find(tag) != std::string::npos) kept.push_back(line);
    }
    return kept;
  }
  // Where the first line holding `text` is; the line count when none does.
  static std::size_t line_index(const std::vector<std::string>& lines, const std::string& text) {
    // Since a missing line counts as the last position plus one, EXPECT_LT fails when its first
    // argument is missing, and comparing the result with lines.size() tells whether the line is
    // there at all.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return i;
    }
    return lines.size();
  }

  // Hands out a copy taken under the lock, so the result does not change while a run goes on. The
  // caller must not hold the bootstrap lock itself. If locking fails, the test is marked as failed
  // and an empty payload comes back.
  BootstrapPayload state() {
    auto held = app.state.bootstrap->lock();
    EXPECT_TRUE(held);
    return held ? **held : BootstrapPayload{};
  }

  // Opens a connection of its own each time, so it can be polled while a run works on another
  // thread. nullopt means either that the row is missing or that its column has no text; ask for
  // "photo_id" to tell whether the row exists.
  std::optional<std::string> row_text(const std::string& photo_id, const std::string& column) {
    auto connection = app.database.open(dirs().db);
    EXPECT_TRUE(connection);
    // A column name cannot be a bound parameter and is joined into the statement, so pass only
    // fixed names from the tests. The photo's id is bound.
    auto statement = connection->prepare("SELECT " + column + " FROM photos WHERE photo_id = ?1");
    EXPECT_TRUE(statement);
    (void)statement->bind_text(1, photo_id);
    if (!statement->step().value_or(false)) return std::nullopt;
    return statement->column_text(0);
  }

  // Reads the first failed event only, so a test with several failing runs must look at the last
  // event instead. The message is JSON text inside the payload, and its "error" is often JSON text
  // again, which is why some callers parse the result once more. Without a failure the result is
  // empty.
  std::string failed_error() const {
    for (const auto& e : app.shell.events_named("sync-progress")) {
      const json p = json::parse(e.payload);
      if (p["phase"] == "failed") {
        return json::parse(p["message"].get<std::string>())["params"]["error"].get<std::string>();
      }
    }
    return "";
  }

  // Counts the ended runs since the test began, not since this call: after two runs, waiting for
  // the next one means passing 3. Failed runs count too, so a run that goes wrong ends the wait
  // instead of using up its time limit.
  bool wait_for_completed(std::size_t count) const {
    return testing::wait_until([&] {
      std::size_t done = 0;
      for (const auto& e : app.shell.events_named("sync-progress")) {
        const json p = json::parse(e.payload);
        if (p["phase"] == "completed" || p["phase"] == "failed") ++done;
      }
      return done >= count;
    });
  }
};

TEST_F(SyncFixture, ATwoGroupRunSendsItsEventsAndLogsInOrder) {
  // The groups are asked for in order, so the first queued reply answers g1 and the second g2.
  // That puts p1 into g1's folders and p2 into g2's.
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p1"})});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p2"})});
  photo_sync_task(context);

  const std::string thumbs1 = (folder("g1", "thumbnails") / "p1.jpg").string();
  const std::string orig1 = (folder("g1", "originals") / "p1.jpg").string();
  const std::string orig2 = (folder("g2", "originals") / "p2.jpg").string();
  // The counter before the message starts at 0 and the one inside it at 1: the second thumbnail is
  // "1/2" with "current":2. The state is pushed twice, once between the thumbnails and the
  // originals and once after the completed event.
  EXPECT_EQ(
      event_lines(),
      (std::vector<std::string>{
          R"(groups 0/0 {"code":"SYNC_LOADING_GROUPS"})",
          R"(groups 1/1 {"code":"SYNC_LOADED_GROUPS_COUNT","params":{"count":2}})",
          R"(photos 0/2 {"code":"SYNC_LOADING_GROUP_PHOTOS","params":{"groupName":"One"}})",
          R"(photos 1/2 {"code":"SYNC_LOADING_GROUP_PHOTOS","params":{"groupName":"Two"}})",
          R"(thumbnails 0/2 {"code":"SYNC_DOWNLOADING_THUMB","params":{"current":1,"total":2}})",
          R"(thumbnails 1/2 {"code":"SYNC_DOWNLOADING_THUMB","params":{"current":2,"total":2}})",
          "bootstrap_updated",
          R"(originals 0/2 {"code":"SYNC_DOWNLOADING_ORIGINAL","params":{"current":1,"total":2}})",
          R"(originals 1/2 {"code":"SYNC_DOWNLOADING_ORIGINAL","params":{"current":2,"total":2}})",
          R"(completed 1/1 {"code":"SYNC_COMPLETED"})",
          "bootstrap_updated",
      }));
  // The run's own lines keep their order; a photo's lines keep theirs. Downloads
  // run side by side, so the lines of different photos may interleave within
  // their pass, and "update_db_ms" follows the write of the photo's batch.
  const std::vector<std::string> lines = log_lines();
  // The two loads do not log their steps in the same order: the intermediate one fills in the
  // covers before it loads the photos, the final one loads the photos first.
  EXPECT_EQ(run_lines(lines),
            (std::vector<std::string>{
                "thumbnail_sync_result downloaded=2 total=2",
                "photo_sync_summary parsed_total=2 thumbnail_candidates=2 original_candidates=2",
                "TIMING upsert_photos elapsed_ms=N",
                "TIMING [intermediate] load_groups elapsed_ms=N count=2",
                "TIMING [intermediate] hydrate_cover_data_urls elapsed_ms=N",
                "TIMING [intermediate] load_photos elapsed_ms=N count=2",
                "TIMING [intermediate] emit_bootstrap elapsed_ms=N",
                "original_download_result downloaded=2 total=2",
                "TIMING download_originals_total elapsed_ms=N",
                "TIMING [final] load_groups elapsed_ms=N count=2",
                "TIMING [final] load_photos elapsed_ms=N count=2",
                "TIMING [final] hydrate_cover_data_urls elapsed_ms=N",
                "TIMING [final] emit_bootstrap elapsed_ms=N",
            }));
  // `idx` is the photo's place in the whole run and not in its group: p2 is the only photo of g2
  // and still has index 1.
  for (const auto& [id, idx, original] :
       {std::tuple{"p1", "0", orig1}, std::tuple{"p2", "1", orig2}}) {
    const std::string photo = std::string("photo_id=") + id;
    EXPECT_EQ(
        photo_lines(lines, id),
        (std::vector<std::string>{
            photo + " asset=thumbnail status=attempt object_key_present=true "
                    "remote_url_present=false",
            photo + " asset=original status=attempt object_key_present=true "
                    "remote_url_present=false",
            "TIMING " + photo + " idx=" + idx + " download_ms=N local_original_path=" + original,
            "TIMING " + photo + " idx=" + idx + " update_db_ms=N",
        }))
        << id;
    // These three checks tie each photo's lines to the run's own: the thumbnail attempt comes
    // before the result of its pass, the original is not started until the intermediate state is
    // out, and its row is written before the originals are reported as done.
    EXPECT_LT(line_index(lines, photo + " asset=thumbnail"),
              line_index(lines, "thumbnail_sync_result"));
    EXPECT_GT(line_index(lines, photo + " asset=original"),
              line_index(lines, "TIMING [intermediate] emit_bootstrap"));
    EXPECT_LT(line_index(lines, "TIMING " + photo + " idx=" + idx + " update_db_ms"),
              line_index(lines, "original_download_result"));
  }
  // Downloads start in the photos' order.
  EXPECT_LT(line_index(lines, "photo_id=p1 asset=original"),
            line_index(lines, "photo_id=p2 asset=original"));
  const BootstrapPayload final_state = state();
  EXPECT_EQ(final_state.sync_status, SyncStatus::Synced);
  EXPECT_TRUE(final_state.last_synced_at);
  EXPECT_EQ(final_state.groups.size(), 2u);
  EXPECT_EQ(final_state.photos.size(), 2u);
  EXPECT_EQ(testing::read_file(thumbs1), "thumb p1");
  EXPECT_EQ(row_text("p1", "local_original_path"), orig1);
  EXPECT_EQ(row_text("p1", "download_state"), "original");
  // A completed run restarts the recording schedule once. The tests of failed and signed-out runs
  // check that this call does not happen there.
  EXPECT_EQ(app.wallpaper_schedule.calls().size(), 1u);
  // Published with the token the run had.
  EXPECT_EQ(backend.requests_to("/api/desktop/groups").at(0).header("Authorization"),
            "Bearer access-1");
}

TEST_F(SyncFixture, AnUnauthorisedGroupListIsRetriedOnceWithARefreshedToken) {
  // Only the first request is refused. The retry finds the queue empty and gets the standing list
  // from SetUp.
  backend.queue_reply("/api/desktop/groups", {.status = 401, .body = "{}"});
  backend.set_json("/api/auth/refresh", 200, R"({"backendAccessToken":"access-2"})");
  backend.set_json("/api/desktop/photos", 200, photos_reply({}));
  photo_sync_task(context);
  EXPECT_EQ(state().sync_status, SyncStatus::Synced);
  EXPECT_EQ(backend.requests_to("/api/auth/refresh").size(), 1u);
  const auto groups = backend.requests_to("/api/desktop/groups");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].header("Authorization"), "Bearer access-1");
  EXPECT_EQ(groups[1].header("Authorization"), "Bearer access-2");
  // The renewed token is kept for the rest of the run: both photo lists are asked for with it at
  // once, without a refusal and a refresh of their own.
  const auto photos = backend.requests_to("/api/desktop/photos");
  ASSERT_EQ(photos.size(), 2u);
  for (const auto& request : photos) EXPECT_EQ(request.header("Authorization"), "Bearer access-2");
  const auto lines = log_lines();
  EXPECT_EQ(lines.at(0), "desktop/groups access token unauthorized. refreshing and retrying.");
}

TEST_F(SyncFixture, AFailedRefreshFailsTheRunWithTheRequestName) {
  backend.set_json("/api/desktop/groups", 401, "{}");
  backend.set_json("/api/auth/refresh", 500, "{}");
  photo_sync_task(context);
  // The error is a message of its own, wrapped in the run's failure message, so it has to be
  // parsed a second time to reach its code and parameters.
  const json nested = json::parse(failed_error());
  EXPECT_EQ(nested["code"], "SYNC_TOKEN_REFRESH_FAILED_DETAIL");
  EXPECT_EQ(nested["params"]["requestName"], "desktop/groups");
  EXPECT_TRUE(nested["params"]["error"].is_string());
  EXPECT_EQ(state().sync_status, SyncStatus::Failed);
  const auto lines = log_lines();
  // The same error is logged twice, first by the stage that failed and then by the run as a whole.
  // A third request or another refresh would add lines and break the count.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "desktop/groups access token unauthorized. refreshing and retrying.");
  EXPECT_EQ(lines[1], "group_metadata_sync_failed error=" + failed_error());
  EXPECT_EQ(lines[2], "background_sync_failed error=" + failed_error());
}

TEST_F(SyncFixture, ARunWithoutAReplySaysTheServiceCannotBeReachedAndLogsWhy) {
  // Cuts the reply off after zero bytes. The body is well formed so that only the broken transfer
  // can be the reason for the failure, not its content.
  const auto cut_off = [](std::string body) {
    return testing::FakeBackend::Reply{.body = std::move(body), .cut_off_after = std::size_t{0}};
  };
  // The cases share one fixture and build on each other. The second leaves the group list
  // answering 401, so the third has to set it back to 200 to get as far as the photos; the broken
  // refresh may stay, as nothing asks for it then.
  const struct {
    const char* request;
    std::function<void()> set_up;
    const char* stage;
  } cases[] = {
      {"the group list", [&] { app.env.set("MYRTEL_BACKEND_URL", "http://127.0.0.1:1"); },
       "group_metadata_sync_failed "},
      {"the token refresh",
       [&] {
         backend.set_json("/api/desktop/groups", 401, "{}");
         backend.set_reply("/api/auth/refresh", cut_off(R"({"backendAccessToken":"a2"})"));
       },
       "group_metadata_sync_failed "},
      {"a photo list",
       [&] {
         backend.set_json("/api/desktop/groups", 200,
                          R"({"data":[{"id":"g1","name":"One"},{"id":"g2","name":"Two"}]})");
         backend.set_reply("/api/desktop/photos", cut_off(photos_reply({"p1"})));
       },
       "group_id=g2 photo_metadata_sync_failed "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // Undoes the first case, whose address has no backend behind it; otherwise the later cases
    // would fail for that reason and never reach the stage they are about.
    app.env.set("MYRTEL_BACKEND_URL", backend.url());
    c.set_up();
    photo_sync_task(context);
    EXPECT_EQ(state().sync_status, SyncStatus::Failed);
    // The page's text is the run's own: no transport text reaches it.
    const auto failed = app.shell.events_named("sync-progress").back();
    // The error text sits as a string inside the message, which is itself a string, so its quotes
    // appear escaped once here even after the payload has been parsed.
    EXPECT_EQ(
        json::parse(failed.payload)["message"],
        R"({"code":"SYNC_FAILED_DETAIL","params":{"error":"{\"code\":\"SERVICE_UNREACHABLE\"}"}})");
    // The log has the cause.
    std::optional<std::string> logged;
    // The log grows with each case and the first two share a stage, so the loop runs to the end
    // and keeps the latest matching line.
    for (const auto& line : log_lines()) {
      if (line.starts_with(c.stage)) logged = line;
    }
    ASSERT_TRUE(logged);
    const std::string error = R"(error={"code":"SERVICE_UNREACHABLE"} cause=)";
    // The error must follow the stage directly, hence the exact position. The cause is only
    // checked for not being empty, since its wording comes from the transport and can differ
    // between systems.
    EXPECT_EQ(logged->find(error), std::string_view(c.stage).size()) << *logged;
    EXPECT_GT(logged->size(), std::string_view(c.stage).size() + error.size()) << *logged;
  }
}

TEST_F(SyncFixture, ASecondRefusalAfterARefreshIsAnExpiredToken) {
  backend.set_json("/api/desktop/groups", 401, "{}");
  backend.set_json("/api/auth/refresh", 200, R"({"backendAccessToken":"access-2"})");
  photo_sync_task(context);
  EXPECT_EQ(failed_error(), R"({"code":"SYNC_ACCESS_TOKEN_EXPIRED"})");
  // One refresh and two requests show that the run stops after the retry. With a backend that
  // keeps refusing, retrying for each 401 would never end.
  EXPECT_EQ(backend.requests_to("/api/auth/refresh").size(), 1u);
  EXPECT_EQ(backend.requests_to("/api/desktop/groups").size(), 2u);
  EXPECT_EQ(state().sync_status, SyncStatus::Failed);
}

TEST_F(SyncFixture, OneGroupsUnauthorisedListOnlySkipsThatGroup) {
  // A refusal of one group's list is treated more mildly than a refused group list: the failed
  // refresh costs g1 its photos, yet g2 is still asked and the run ends as synced.
  backend.set_json("/api/auth/refresh", 500, "{}");
  backend.queue_reply("/api/desktop/photos", {.status = 401, .body = "{}"});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p2"})});
  photo_sync_task(context);
  const BootstrapPayload after = state();
  EXPECT_EQ(after.sync_status, SyncStatus::Synced);
  ASSERT_EQ(after.photos.size(), 1u);
  EXPECT_EQ(after.photos[0].photo_id, "p2");
  bool skipped = false;
  for (const auto& line : log_lines()) {
    // The comparison stops after the code, because the parameters that follow hold the details of
    // the failed refresh.
    skipped = skipped || line.starts_with(
                             "group_id=g1 photo_metadata_sync_failed error="
                             R"({"code":"SYNC_TOKEN_REFRESH_FAILED_DETAIL")");
  }
  EXPECT_TRUE(skipped);
}

TEST_F(SyncFixture, RequestsFollowTheSelectionTheCursorAndTheMergedFiles) {
  {
    auto held = app.state.bootstrap->lock();
    // The selection is out of order, names a group the backend does not list and repeats g2.
    // Exactly two requests, g1 before g2, are expected below: the order is that of the fetched
    // groups and each is asked for once.
    ASSERT_TRUE(held);
    (*held)->settings.enabled_group_ids = {"g2", "unknown", "g1", "g2"};
  }
  // p1 is known with both files; g1's newest stored photo gives the cursor.
  PhotoItem known = stored_photo("p1", "2024-04-01T00:00:00Z");
  known.local_thumbnail_path = "/stored/t.jpg";
  known.local_original_path = "/stored/o.jpg";
  known.download_state = "original";
  ASSERT_TRUE(upsert_photos(app.database, dirs(), {known}));
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p1"})});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p2"})});
  photo_sync_task(context);

  const auto photos = backend.requests_to("/api/desktop/photos");
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_NE(photos[0].query.find("groupId=g1"), std::string::npos) << photos[0].query;
  EXPECT_NE(photos[0].query.find("updatedAfter="), std::string::npos) << photos[0].query;
  EXPECT_NE(photos[1].query.find("groupId=g2"), std::string::npos) << photos[1].query;
  // No photo of g2 is stored yet, so its request has no cursor and asks for the full list.
  EXPECT_EQ(photos[1].query.find("updatedAfter="), std::string::npos) << photos[1].query;
  std::vector<std::string> fetched;
  for (const auto& r : store.requests()) fetched.push_back(r.path);
  // The backend lists p1 again without any local path. The stored paths are merged in before the
  // downloads are chosen, so only p2 is fetched, and the listing does not wipe p1's row.
  EXPECT_EQ(fetched, (std::vector<std::string>{"/photos/t/p2.jpg", "/photos/o/p2.jpg"}));
  EXPECT_EQ(row_text("p1", "local_original_path"), "/stored/o.jpg");
}

TEST_F(SyncFixture, WithoutAnAccessTokenTheRunFailsVisibly) {
  // An empty token is handled like one that is not there. The run gives up before its first
  // request but still sends the failed event and its new state, so the page does not go on showing
  // a running synchronisation.
  app.credentials.put(kBackendAccessTokenAccount, "");
  photo_sync_task(context);
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{
                R"(background_sync_failed error={"code":"SYNC_ACCESS_TOKEN_NOT_FOUND"})"});
  EXPECT_EQ(failed_error(), R"({"code":"SYNC_ACCESS_TOKEN_NOT_FOUND"})");
  EXPECT_EQ(event_lines().back(), "bootstrap_updated");
  EXPECT_EQ(app.shell.events_named("bootstrap_updated").size(), 1u);
  EXPECT_EQ(state().sync_status, SyncStatus::Failed);
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(SyncFixture, RunsWaitForEachOtherAndForAWallpaperJob) {
  backend.set_json("/api/desktop/photos", 200, photos_reply({}));
  // Holding the group list stops the first run in the middle of its work, with the job lock taken.
  // Without this it could be over before the second run starts, and nothing would overlap.
  backend.hold("/api/desktop/groups");
  ASSERT_TRUE(sync_now(context));
  ASSERT_TRUE(backend.wait_for_requests("/api/desktop/groups", 1));
  ASSERT_TRUE(sync_now(context));
  const auto& job_lock = *app.state.wallpaper_job_lock;
  // Waiting until the lock has one waiter proves that the second run has really started. Only then
  // does the single request counted below mean that it is held back and not merely late.
  ASSERT_TRUE(testing::wait_until([&] { return job_lock.waiting() == 1; }));
  EXPECT_EQ(backend.requests_to("/api/desktop/groups").size(), 1u);
  backend.release("/api/desktop/groups");
  ASSERT_TRUE(wait_for_completed(2));
  EXPECT_EQ(backend.requests_to("/api/desktop/groups").size(), 2u);
  // A run says it is complete before it hands the page its new state.
  ASSERT_TRUE(
      testing::wait_until([&] { return app.shell.events_named("bootstrap_updated").size() >= 4; }));
  // Two runs with two pushes each, the intermediate and the final state.
  EXPECT_EQ(app.shell.events_named("bootstrap_updated").size(), 4u);

  {
    // The test takes the lock itself in place of a wallpaper job. The run must not send its
    // request until this block ends and gives the lock back.
    auto job = app.state.wallpaper_job_lock->lock();
    ASSERT_TRUE(job);
    ASSERT_TRUE(sync_now(context));
    ASSERT_TRUE(testing::wait_until([&] { return job_lock.waiting() == 1; }));
    EXPECT_EQ(backend.requests_to("/api/desktop/groups").size(), 2u);
  }
  ASSERT_TRUE(wait_for_completed(3));
  EXPECT_EQ(backend.requests_to("/api/desktop/groups").size(), 3u);
}

TEST_F(SyncFixture, NoRunForDeviceTypeTwoOrWhenSwitchedOff) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> device_type;
    bool sync_enabled;
  };
  for (const Case& c :
       {Case{"device type 2", 2, true}, Case{"switched off", std::nullopt, false}}) {
    {
      // The guard is confined to this block because state() takes the same lock further down.
      auto held = app.state.bootstrap->lock();
      ASSERT_TRUE(held);
      (*held)->device_type = c.device_type;
      (*held)->settings.sync_enabled = c.sync_enabled;
      (*held)->sync_status = SyncStatus::Synced;
    }
    EXPECT_FALSE(real_sync.trigger_photo_sync(context)) << c.name;
    // Declining to run is not an error for the command: it reports success, and the status stays
    // as it was instead of changing to syncing. The direct trigger returns false in the same
    // situation.
    ASSERT_TRUE(sync_now(context)) << c.name;
    EXPECT_EQ(state().sync_status, SyncStatus::Synced) << c.name;
  }
  // No run was even handed to the pool.
  EXPECT_EQ(app.pool.thread_count(), 0u);
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_TRUE(app.shell.events().empty());
}

// Keeps the handle each restart was given, which the schedule's task goes on
// using after the run has ended.
struct HandleKeepingSchedule final : WallpaperScheduleControl {
  // Atomic because the background run writes it while the test thread polls it. The pointer is
  // only compared, never followed.
  std::atomic<const AppContext*> restarted_with{nullptr};
  void restart(AppContext& app) override { restarted_with = &app; }
  void stop(AppContext&) override {}
};

TEST_F(SyncFixture, ARunInTheBackgroundRestartsTheScheduleWithTheCallersHandle) {
  HandleKeepingSchedule schedule;
  // Both the schedule and this handle are used by the background run, so they have to outlive it;
  // the waits below keep them in scope until the restart has been seen.
  AppContext own = app.context_with({.photo_sync = &real_sync, .wallpaper_schedule = &schedule});
  ASSERT_TRUE(real_sync.trigger_photo_sync(own));
  // The restart follows the completed event.
  ASSERT_TRUE(wait_for_completed(1));
  ASSERT_TRUE(testing::wait_until([&] { return schedule.restarted_with != nullptr; }));
  // A copy made for the run would be gone once the run ends.
  EXPECT_EQ(schedule.restarted_with, &own);
}

TEST_F(SyncFixture, ASignOutDuringARunStays) {
  // The order of events is the point: the run stops in its first photo list, the user signs out,
  // and only then does the 401 arrive. The refresh that is ready for it would supply two new
  // tokens, and these must not end up in the credential store again.
  backend.hold("/api/desktop/photos");
  backend.set_json("/api/desktop/photos", 401, "{}");
  backend.set_json("/api/auth/refresh", 200,
                   R"({"backendAccessToken":"access-2","backendRefreshToken":"refresh-2"})");
  backend.set_json("/api/auth/logout", 200, "{}");
  ASSERT_TRUE(real_sync.trigger_photo_sync(context));
  ASSERT_TRUE(backend.wait_for_requests("/api/desktop/photos", 1));
  ASSERT_TRUE(logout(context));
  // Counted after the sign-out has returned, so that its own pushes and schedule calls are
  // included. Whatever is added later could only come from the run that is still ending.
  const std::size_t updates_at_sign_out = app.shell.events_named("bootstrap_updated").size();
  const std::size_t schedule_calls_at_sign_out = app.wallpaper_schedule.calls().size();
  backend.release("/api/desktop/photos");
  ASSERT_TRUE(wait_for_completed(1));
  EXPECT_FALSE(state().signed_in);
  EXPECT_EQ(app.shell.events_named("bootstrap_updated").size(), updates_at_sign_out);
  EXPECT_FALSE(app.credentials.peek(kBackendUserIdAccount));
  EXPECT_FALSE(app.credentials.peek(kBackendAccessTokenAccount));
  EXPECT_FALSE(app.credentials.peek(kBackendRefreshTokenAccount));
  EXPECT_EQ(app.wallpaper_schedule.calls().size(), schedule_calls_at_sign_out);
}

TEST_F(SyncFixture, AnInterruptedOriginalsPassLeavesNothingHalfWritten) {
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p1"})});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p2"})});
  // p1 breaks off after 100,000 of its 200,000 bytes and p2 is refused outright, which covers a
  // transfer that began and one that did not.
  store.put("o/p1.jpg", {.body = std::string(200'000, 'o'), .cut_off_after = std::size_t{100'000}});
  store.put("o/p2.jpg", {.status = 503});
  photo_sync_task(context);
  // Originals that fail do not fail the run. What is missing shows in the rows, which have no
  // path, so the next run can tell what to fetch.
  EXPECT_EQ(state().sync_status, SyncStatus::Synced);
  for (const auto& [group, photo] : {std::pair{"g1", "p1"}, std::pair{"g2", "p2"}}) {
    // The folder must be completely empty: a leftover under the final name could pass for a
    // finished picture, and one under a temporary name would pile up.
    EXPECT_TRUE(fs::is_empty(folder(group, "originals"))) << photo;
    EXPECT_EQ(row_text(photo, "local_original_path"), std::nullopt) << photo;
    EXPECT_TRUE(fs::exists(folder(group, "thumbnails") / (std::string(photo) + ".jpg")));
  }

  store.put("o/p1.jpg", {.body = "original p1"});
  store.put("o/p2.jpg", {.body = "original p2"});
  // The store records requests over the whole test, so the second run's are those from this
  // position on.
  const std::size_t before = store.requests().size();
  // The fake lists them again, cursor or not; their thumbnails are known.
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p1"})});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p2"})});
  photo_sync_task(context);
  std::vector<std::string> fetched;
  const auto requests = store.requests();
  for (std::size_t i = before; i < requests.size(); ++i) fetched.push_back(requests[i].path);
  // The two downloads run side by side, so either may reach the store first.
  std::ranges::sort(fetched);
  // Only the originals are fetched. Asking for a thumbnail again would add a third path.
  EXPECT_EQ(fetched, (std::vector<std::string>{"/photos/o/p1.jpg", "/photos/o/p2.jpg"}));
  EXPECT_EQ(testing::read_file(folder("g1", "originals") / "p1.jpg"), "original p1");
}

TEST_F(SyncFixture, ACoverOnDiskIsNotFetchedAgainByTheNextRun) {
  backend.set_json("/api/desktop/groups", 200,
                   R"({"groups":[{"id":"g1","name":"One","coverObjectKey":"c/g1.png"}]})");
  backend.set_json("/api/desktop/photos", 200, photos_reply({}));
  store.put("c/g1.png", {.body = "cover one", .content_type = "image/png"});
  photo_sync_task(context);
  // The second run gets the same cover key and finds the file on disk. It still has to fill in the
  // cover's data for the page, which is checked on the state it leaves behind.
  photo_sync_task(context);
  std::size_t cover_requests = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const auto& request : store.requests()) cover_requests += request.path == "/photos/c/g1.png";
  EXPECT_EQ(cover_requests, 1u);
  EXPECT_EQ(testing::read_file(folder("g1", "covers") / "cover.png"), "cover one");
  ASSERT_EQ(state().groups.size(), 1u);
  EXPECT_TRUE(state().groups[0].local_cover_data_url);
  EXPECT_NE(testing::read_file(dirs().logs / "group_cover_sync.log")
                .find("group_id=g1 cover_status=already_present"),
            std::string::npos);
}

TEST_F(SyncFixture, AListWithoutAReplyFailsTheRunAfterTheOtherGroups) {
  // g1's list arrives and g2's does not. The failure is held back until g1's photo has been
  // downloaded and written, and only the end of the run turns into a failure, without a sync time
  // and without restarting the schedule.
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p1"})});
  // The backend goes away in the middle of the second group's reply.
  backend.queue_reply("/api/desktop/photos",
                      {.body = photos_reply({"p2"}), .cut_off_after = std::size_t{0}});
  photo_sync_task(context);

  EXPECT_EQ(failed_error(), R"({"code":"SERVICE_UNREACHABLE"})");
  for (const auto& line : event_lines()) EXPECT_FALSE(line.starts_with("completed")) << line;
  BootstrapPayload after = state();
  EXPECT_EQ(after.sync_status, SyncStatus::Failed);
  EXPECT_FALSE(after.last_synced_at);
  ASSERT_EQ(after.photos.size(), 1u);
  EXPECT_EQ(after.photos[0].photo_id, "p1");
  EXPECT_EQ(row_text("p1", "download_state"), "original");
  // A cut-off list leaves no trace at all: neither a row nor a file of p2, although the queued
  // body named it.
  EXPECT_EQ(row_text("p2", "photo_id"), std::nullopt);
  EXPECT_FALSE(fs::exists(folder("g2", "thumbnails") / "p2.jpg"));
  EXPECT_EQ(app.wallpaper_schedule.calls().size(), 0u);

  // Back again: the next run completes.
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({})});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p2"})});
  photo_sync_task(context);
  after = state();
  EXPECT_EQ(after.sync_status, SyncStatus::Synced);
  // The backend lists only p2 this time; p1 is in the published state because that is loaded from
  // the database and not built from the replies.
  EXPECT_EQ(after.photos.size(), 2u);
  EXPECT_EQ(row_text("p2", "download_state"), "original");
}

TEST_F(SyncFixture, AStoredPhotoWithoutItsFilesIsFetchedByTheNextRun) {
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p1"})});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({})});
  // Replaces the pictures from SetUp. The row of p1 is stored all the same, with its object keys
  // but without paths, and this is what the next run works from.
  store.put("t/p1.jpg", {.status = 404});
  store.put("o/p1.jpg", {.status = 404});
  photo_sync_task(context);
  EXPECT_EQ(row_text("p1", "local_thumbnail_path"), std::nullopt);
  EXPECT_EQ(row_text("p1", "local_original_path"), std::nullopt);

  // The cursor holds the backend's answer back; the run asks the store itself.
  store.put("t/p1.jpg", {.body = "thumb p1"});
  store.put("o/p1.jpg", {.body = "original p1"});
  const std::size_t before = store.requests().size();
  backend.set_json("/api/desktop/photos", 200, photos_reply({}));
  photo_sync_task(context);
  std::vector<std::string> fetched;
  const auto requests = store.requests();
  for (std::size_t i = before; i < requests.size(); ++i) fetched.push_back(requests[i].path);
  // With one photo the order is certain: the thumbnails pass is over before the originals pass
  // begins.
  EXPECT_EQ(fetched, (std::vector<std::string>{"/photos/t/p1.jpg", "/photos/o/p1.jpg"}));
  EXPECT_EQ(row_text("p1", "download_state"), "original");
  EXPECT_EQ(testing::read_file(folder("g1", "originals") / "p1.jpg"), "original p1");
  EXPECT_EQ(state().sync_status, SyncStatus::Synced);
}

TEST_F(SyncFixture, SyncNowRepliesNullThroughTheDispatcher) {
  {
    // With synchronisation switched off the command has nothing to start, so its reply can be
    // checked without a run in the background.
    auto held = app.state.bootstrap->lock();
    ASSERT_TRUE(held);
    (*held)->settings.sync_enabled = false;
  }
  Dispatcher dispatcher(context, command_table());
  testing::ReplyLog log;
  dispatcher.handle(CommandCall{"sync_now", json::object(), "main"}, log.responder());
  const auto replies = log.wait_for(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].resolved);
  EXPECT_EQ(replies[0].text, "null");
}

// A command's reply is built on a pool thread and can reach the page after a
// push the sync thread built later: the page tells them apart by their
// numbers, which follow the order in which the states were taken.
TEST_F(SyncFixture, AReplyTakenWhileARunWorksIsNumberedBelowTheRunsPushes) {
  // Both groups get this same list, so p1 is listed twice in this run; only the order of the
  // states matters here.
  backend.set_json("/api/desktop/photos", 200, photos_reply({"p1"}));
  backend.hold("/api/desktop/groups");
  ASSERT_TRUE(sync_now(context));
  ASSERT_TRUE(backend.wait_for_requests("/api/desktop/groups", 1));
  Dispatcher dispatcher(context, command_table());
  const auto reply =
      testing::call_once(dispatcher, CommandCall{"get_bootstrap", json::object(), "main"});
  ASSERT_TRUE(reply.resolved) << reply.text;
  backend.release("/api/desktop/groups");
  ASSERT_TRUE(wait_for_completed(1));
  ASSERT_TRUE(
      testing::wait_until([&] { return app.shell.events_named("bootstrap_updated").size() >= 2; }));

  const json taken = json::parse(reply.text);
  EXPECT_EQ(taken["syncStatus"], "syncing");
  // Starts from the reply's number, so the first push has to be above it and each later one above
  // the push before.
  std::uint64_t last = taken["snapshotNumber"].get<std::uint64_t>();
  std::string last_status;
  for (const auto& push : app.shell.events_named("bootstrap_updated")) {
    const json pushed = json::parse(push.payload);
    EXPECT_GT(pushed["snapshotNumber"].get<std::uint64_t>(), last) << push.payload;
    last = pushed["snapshotNumber"].get<std::uint64_t>();
    last_status = pushed["syncStatus"].get<std::string>();
  }
  EXPECT_EQ(last_status, "synced");
  // The state the application holds is the one pushed last. A higher number here would mean a
  // change the page was never told about.
  EXPECT_EQ(state().snapshot_number, last);
}

TEST_F(SyncFixture, ManyDownloadsRunSideBySideWhileEventsKeepTheirOrder) {
  // The expected events below have 15 written into their text twice, so that text must change
  // along with this number.
  constexpr int kPhotos = 15;
  std::vector<std::string> ids;
  for (int i = 0; i < kPhotos; ++i) {
    const std::string id = "m" + std::to_string(i);
    ids.push_back(id);
    store.put("t/" + id + ".jpg", {.body = "thumb " + id});
    store.put("o/" + id + ".jpg", {.body = "original " + id});
  }
  // The first downloads are answered only once they all run side by side.
  store.gather(kTransfersPerHost);
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply(ids)});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({})});
  photo_sync_task(context);

  // The exact number checks both sides: fewer would mean that the downloads are not run in
  // parallel as far as they may be, more that the limit per host is not kept.
  EXPECT_EQ(store.most_at_once(), kTransfersPerHost);
  std::vector<std::string> progress;
  for (const auto& line : event_lines()) {
    if (line.starts_with("thumbnails") || line.starts_with("originals")) progress.push_back(line);
  }
  std::vector<std::string> expected;
  // For i = 0 this gives thumbnails 0/15
  // {"code":"SYNC_DOWNLOADING_THUMB","params":{"current":1,"total":15}}. The list is compared as a
  // whole, so all thumbnail events must come before the first original, each pass in the photos'
  // order.
  for (const char* phase : {"thumbnails", "originals"}) {
    const std::string code =
        std::string(phase) == "thumbnails" ? "SYNC_DOWNLOADING_THUMB" : "SYNC_DOWNLOADING_ORIGINAL";
    for (int i = 0; i < kPhotos; ++i) {
      expected.push_back(std::string(phase) + " " + std::to_string(i) + "/15 {\"code\":\"" + code +
                         "\",\"params\":{\"current\":" + std::to_string(i + 1) + ",\"total\":15}}");
    }
  }
  EXPECT_EQ(progress, expected);

  const std::vector<std::string> lines = log_lines();
  // Zero works as the start because the thumbnail lines come first in the log, so even the first
  // original's attempt has a higher index.
  std::size_t previous_attempt = 0;
  for (int i = 0; i < kPhotos; ++i) {
    const std::string& id = ids[static_cast<std::size_t>(i)];
    const std::string photo = "photo_id=" + id;
    const std::string timing = "TIMING " + photo + " idx=" + std::to_string(i);
    const std::string original = (folder("g1", "originals") / (id + ".jpg")).string();
    EXPECT_EQ(photo_lines(lines, id),
              (std::vector<std::string>{
                  photo + " asset=thumbnail status=attempt object_key_present=true "
                          "remote_url_present=false",
                  photo + " asset=original status=attempt object_key_present=true "
                          "remote_url_present=false",
                  timing + " download_ms=N local_original_path=" + original,
                  timing + " update_db_ms=N",
              }));
    // The text after the id keeps m1 from finding the lines of m10 to m14.
    const std::size_t attempt = line_index(lines, photo + " asset=original");
    EXPECT_GT(attempt, previous_attempt) << "downloads start in the photos' order";
    previous_attempt = attempt;
    EXPECT_EQ(testing::read_file(original), "original " + id);
    EXPECT_EQ(row_text(id, "local_original_path"), original);
    EXPECT_EQ(row_text(id, "local_thumbnail_path"),
              (folder("g1", "thumbnails") / (id + ".jpg")).string());
    EXPECT_EQ(row_text(id, "download_state"), "original");
  }
  EXPECT_EQ(state().sync_status, SyncStatus::Synced);
}

TEST_F(SyncFixture, APassWritesItsPathsWhileItsLastDownloadsStillRun) {
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p1"})});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p2"})});
  // p2's full-size photo is held until p1's path is written: the pass must
  // write it without waiting for its last download.
  store.hold("o/p2.jpg");
  // The run needs a thread of its own, since it cannot end before this test releases p2. Until it
  // is joined, results are only stored and no ASSERT is used: returning early would destroy a
  // thread that is still joinable, which ends the whole program.
  std::thread run([&] { photo_sync_task(context); });
  const auto asked_for_p2 = [&] {
    for (const auto& request : store.requests()) {
      if (request.path == "/photos/o/p2.jpg") return true;
    }
    return false;
  };
  const bool asked = testing::wait_until(asked_for_p2, 120s);
  std::optional<std::string> written;
  // If p2 was never asked for, the second wait is skipped, since it could only use up its time as
  // well.
  const bool p1_written = asked && testing::wait_until(
                                       [&] {
                                         written = row_text("p1", "local_original_path");
                                         return written.has_value();
                                       },
                                       120s);
  // Must be read before the release. Afterwards p2 could finish at any moment, and a path in its
  // row would no longer say anything about the order.
  const bool p2_done = row_text("p2", "local_original_path").has_value();
  store.release("o/p2.jpg");
  run.join();
  ASSERT_TRUE(asked);
  EXPECT_TRUE(p1_written) << "p1's path waited for p2's download";
  EXPECT_EQ(written, (folder("g1", "originals") / "p1.jpg").string());
  EXPECT_FALSE(p2_done);
  EXPECT_EQ(row_text("p2", "local_original_path"), (folder("g2", "originals") / "p2.jpg").string());
}

TEST_F(SyncFixture, APhotoTwoGroupsListKeepsThePathsOfTheLaterGroupWhicheverDownloadEndsLast) {
  // p1 is listed by g1, then by g2, under keys of its own in each, so that
  // g1's downloads can be held until g2's paths are written.
  const std::string listed_by_g1 =
      R"({"photos":[{"id":"p1","thumbnailObjectKey":"t/p1-g1.jpg","originalObjectKey":"o/p1-g1.jpg","uploadedAt":"2024-05-01T00:00:00Z"}]})";
  backend.queue_reply("/api/desktop/photos", {.body = listed_by_g1});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p1"})});
  store.put("t/p1-g1.jpg", {.body = "thumb p1 of g1"});
  store.put("o/p1-g1.jpg", {.body = "original p1 of g1"});
  const std::string thumbnail = (folder("g2", "thumbnails") / "p1.jpg").string();
  const std::string original = (folder("g2", "originals") / "p1.jpg").string();
  // One entry for each pass, in the order in which the run makes them. `g2_path` is a reference to
  // the strings above, which therefore have to stay alive as long as this table.
  const struct {
    const char* held;  // g1's download, ended after g2's has been written
    const char* column;
    const std::string& g2_path;
  } passes[] = {{"t/p1-g1.jpg", "local_thumbnail_path", thumbnail},
                {"o/p1-g1.jpg", "local_original_path", original}};
  // Both are held before the run starts, so neither of g1's downloads can slip through first.
  for (const auto& pass : passes) store.hold(pass.held);
  std::thread run([&] { photo_sync_task(context); });
  std::vector<bool> g2_first;
  // The thumbnail has to be released before waiting for the original, because the originals pass
  // does not start while a thumbnail is still held. Results are collected and checked after the
  // join, so that both releases happen even when a wait fails.
  for (const auto& pass : passes) {
    g2_first.push_back(
        testing::wait_until([&] { return row_text("p1", pass.column) == pass.g2_path; }, 120s));
    store.release(pass.held);
  }
  run.join();
  EXPECT_EQ(g2_first, (std::vector<bool>{true, true}));
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.column);
    // Looks again after the run has ended: g1's download finished last and must not have replaced
    // the path of g2.
    EXPECT_EQ(row_text("p1", pass.column), pass.g2_path);
  }
  EXPECT_EQ(row_text("p1", "group_id"), "g2");
  // The state the run published says the same.
  const auto photos = state().photos;
  const auto p1 = std::ranges::find(photos, std::string("p1"), &PhotoItem::photo_id);
  ASSERT_NE(p1, photos.end());
  EXPECT_EQ(p1->local_thumbnail_path, thumbnail);
  EXPECT_EQ(p1->local_original_path, original);
}

TEST_F(SyncFixture, ARunGivesBackThePathsAnEndedRunLeftUnwritten) {
  // p1 came with an earlier run that ended after its downloads but before
  // their rows were written; the cursor keeps the backend from listing it again.
  PhotoItem known = stored_photo("p1", "2024-05-01T00:00:00Z");
  known.thumbnail_object_key = "t/p1.jpg";
  known.original_object_key = "o/p1.jpg";
  // The row claims that nothing was downloaded, while the two files written below are already in
  // their folders.
  known.download_state = "none";
  ASSERT_TRUE(upsert_photos(app.database, dirs(), {known}));
  ASSERT_TRUE(user_data_dirs(dirs(), "user-1", "g1"));
  testing::write_file(folder("g1", "thumbnails") / "p1.jpg", "thumb p1");
  // The ending differs from the ".jpg" of the object key on purpose: the file is found by the
  // photo's id, and the path written to the row is that of the file actually there.
  testing::write_file(folder("g1", "originals") / "p1.png", "original p1");
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({})});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({"p2"})});
  photo_sync_task(context);

  EXPECT_EQ(row_text("p1", "local_thumbnail_path"),
            (folder("g1", "thumbnails") / "p1.jpg").string());
  EXPECT_EQ(row_text("p1", "local_original_path"), (folder("g1", "originals") / "p1.png").string());
  EXPECT_EQ(row_text("p1", "download_state"), "original");
  // Both of p1's keys end in "/p1.jpg", so this rules out a request for its thumbnail as well as
  // for its original. p2 is fetched as usual.
  for (const auto& request : store.requests()) EXPECT_FALSE(request.path.ends_with("/p1.jpg"));
  const std::vector<std::string> lines = log_lines();
  // The count is of photos and not of paths: p1 gets two paths back and counts once.
  EXPECT_NE(line_index(lines, "local_paths_repaired count=1"), lines.size());
  // Stays false both when p1 is missing from the published state and when it is there without its
  // path.
  bool published = false;
  for (const PhotoItem& photo : state().photos) {
    if (photo.photo_id == "p1") published = photo.local_original_path.has_value();
  }
  EXPECT_TRUE(published);
}

TEST(EnabledGroups, KeepTheFetchedOrderOnceEach) {
  std::vector<GroupSummary> groups(3);
  groups[0].group_id = "a";
  groups[1].group_id = "b";
  groups[2].group_id = "c";
  DesktopSettings settings;
  // "x" is not among the groups and "A" does not match "a", as case counts, so both drop out. "c"
  // is named twice but returned once, and it follows "a" because that is the order of `groups`;
  // "b" was not enabled.
  settings.enabled_group_ids = {"c", "x", "a", "c", "A"};
  std::vector<std::string> ids;
  for (const auto& g : filter_enabled_groups(groups, settings)) ids.push_back(g.group_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
}

// The program's own rule: the backend the user set may be plain http on this
// machine, the addresses of stored pictures may not.
struct SyncUnderTheProgramsRule : SyncFixture {
  SyncUnderTheProgramsRule() : SyncFixture(LocalAccess::Never) {}
};

TEST_F(SyncUnderTheProgramsRule, StoredPicturesAreNotFetchedOverPlainHttpFromThisMachine) {
  // p1 comes with full addresses and p2 with object keys only, which the store's endpoint turns
  // into an address. Both lead to plain http on this machine, so the rule has to hold on either
  // way to a picture.
  const std::string remote = store.url() + "/photos/t/p1.jpg";
  backend.queue_reply(
      "/api/desktop/photos",
      {.body = R"({"photos":[{"id":"p1","thumbnailRemoteUrl":")" + remote +
               R"(","originalRemoteUrl":")" + remote +
               R"(","uploadedAt":"2024-05-01T00:00:00Z"},)" + photo_json("p2") + "]}"});
  backend.queue_reply("/api/desktop/photos", {.body = photos_reply({})});
  photo_sync_task(context);

  // The lists themselves did arrive over plain http from this machine, which shows that the empty
  // store below is due to the rule for pictures and not to a run that stopped early.
  EXPECT_EQ(backend.requests_to("/api/desktop/photos").size(), 2u);
  EXPECT_TRUE(store.requests().empty());
  EXPECT_FALSE(fs::exists(folder("g1", "thumbnails") / "p1.jpg"));
  EXPECT_FALSE(fs::exists(folder("g1", "originals") / "p2.jpg"));
}

}  // namespace
}  // namespace tovanel
