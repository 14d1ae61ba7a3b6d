// The state a main page made again starts from: the payload get_bootstrap
// would answer and the version, only while someone is signed in, and the
// photo lists the dashboard asks for first: as last answered while they still
// hold, read again when they may not.
#include "app/page_start_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>

#include "core/backend_session.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/test_app.hpp"
#include "model/bootstrap_payload.hpp"
#include "settings/development_reset.hpp"
#include "settings/photo_lists.hpp"
#include "settings/settings_commands.hpp"
#include "storage/db/database.hpp"
#include "storage/db/group_records.hpp"
#include "storage/db/photo_writes.hpp"
#include "support/image_fixtures.hpp"

namespace tovanel {
namespace {

using nlohmann::json;

TEST(MainPageStartState, NoneWhileNobodyIsSignedIn) {
  testing::TestApp app;
  EXPECT_EQ(main_page_start_state(app.context, "1.0.3"), std::nullopt);
}

TEST(MainPageStartState, IsWhatTheStartQueryAnswersWithTheVersion) {
  // A data folder of its own: the photo lists are read from there.
  testing::AppWithData data;
  testing::TestApp& app = data.app;
  {
    auto state = app.state.bootstrap->lock();
    ASSERT_TRUE(state);
    (*state)->signed_in = true;
    (*state)->is_guest = true;
    (*state)->user_name = "guest-local";
    // Text from folders and the backend: quotes, a closing tag, line
    // separators and a stray byte stay inside their string.
    GroupSummary group;
    group.group_id = "local-1";
    group.group_name = "\"Trip\" </script>\u2028\u2029\n\xff";
    (*state)->groups.push_back(group);
  }
  const auto start = main_page_start_state(app.context, "1.0.3");
  ASSERT_TRUE(start);
  const auto handed = json::parse(*start);
  const auto answered = get_bootstrap(app.context);
  ASSERT_TRUE(answered);
  // A snapshot like any other: the query's, taken after it, is numbered above it.
  json expected = json::parse(bootstrap_json(*answered));
  expected["snapshotNumber"] = answered->snapshot_number.value() - 1;
  EXPECT_EQ(handed["payload"], expected);
  EXPECT_EQ(handed["version"], "1.0.3");
  EXPECT_EQ(handed["payload"]["snapshotNumber"], 1);
  EXPECT_EQ(handed["payload"]["groups"][0]["groupName"], "\"Trip\" </script>\u2028\u2029\n\uFFFD");
}

void signed_in_as_guest(testing::AppWithData& data) {
  data.edit_state([](BootstrapPayload& p) {
    p.signed_in = true;
    p.is_guest = true;
    p.email.reset();
    p.user_name.reset();
    p.settings.enabled_group_ids = {"g"};
  });
}

// A guest's group "g" of three photos with their thumbnails on disk, two of
// them selected and the group chosen.
std::unique_ptr<testing::AppWithData> guest_with_photos() {
  auto data = std::make_unique<testing::AppWithData>();
  const AppDataDirs dirs = data->dirs();
  EXPECT_TRUE(init_database(data->app.database, dirs));
  GroupSummary group;
  group.group_id = "g";
  group.group_name = "Group";
  group.group_type = "local";
  EXPECT_TRUE(upsert_group_masters(data->app.database, dirs, "guest", {group}));
  std::vector<PhotoItem> photos;
  for (const char* id : {"p1", "p2", "p3"}) {
    const auto thumbnail = data->home.path() / (std::string(id) + ".png");
    testing::write_solid_png(thumbnail, 8, 8, {10, 20, 30});
    PhotoItem photo;
    photo.photo_id = id;
    photo.group_id = "g";
    photo.uploader_id = "guest";
    photo.download_state = "downloaded";
    photo.local_thumbnail_path = thumbnail.string();
    photos.push_back(photo);
  }
  EXPECT_TRUE(upsert_photos(data->app.database, dirs, photos));
  EXPECT_TRUE(
      replace_group_selected_photos(data->app.database, dirs, "guest", "g", {"p2", "p1"}, false));
  // A guest's id is only in the stored sign-in, not in the state.
  data->store_sign_in("guest");
  signed_in_as_guest(*data);
  return data;
}

json handed_photos(testing::AppWithData& data) {
  // Generous: a loaded machine under the sanitizers may be slow to read.
  const auto start = main_page_start_state(data.context(), "1.0.3", std::chrono::seconds(30));
  EXPECT_TRUE(start);
  const auto handed = json::parse(start.value_or("{}"));
  return handed.contains("photos") ? handed["photos"] : json();
}

// What the dashboard's first asks answer now, for the groups now chosen.
json lists_answered_now(testing::AppWithData& data) {
  const auto groups = data.state().settings.enabled_group_ids;
  json photos = json::object();
  if (const auto recent = load_recent_photos(data.context(), 1, 50, groups)) {
    photos["recent"] = {{"selectedGroupIds", groups},
                        {"page", json::parse(photo_page_json(*recent))}};
  }
  if (const auto selected = load_all_selected_photos(data.context())) {
    photos["selected"] = json::parse(photo_list_json(*selected));
  }
  return photos.empty() ? json() : photos;
}

TEST(MainPageStartState, CarriesThePhotoListsTheDashboardAsksForFirst) {
  auto data = guest_with_photos();
  // Nothing listed yet: read as the page would ask for them.
  const json first = handed_photos(*data);
  ASSERT_EQ(first["selected"].size(), 2u);
  EXPECT_EQ(first, lists_answered_now(*data));
  // Listed since, and unchanged: as last answered.
  EXPECT_EQ(handed_photos(*data), first);
}

TEST(MainPageStartState, LeavesOutAListThatCannotBeReadAgain) {
  auto data = guest_with_photos();
  ASSERT_EQ(handed_photos(*data).size(), 2u);
  ASSERT_TRUE(
      replace_group_selected_photos(data->app.database, data->dirs(), "guest", "g", {"p1"}, true));
  // Unreadable, the guest's id lets no list be read: the page asks itself.
  data->app.credentials.fail_reads(kBackendUserIdAccount, CredentialError::no_access("locked"));
  EXPECT_EQ(handed_photos(*data), json());
}

TEST(MainPageStartState, ReadsAgainAPhotoListThatMayNoLongerHold) {
  struct Case {
    const char* name;
    std::function<void(testing::AppWithData&)> since;
    json keys;  // of "photos"
  };
  const json both{"recent", "selected"};
  const std::vector<Case> cases{
      {"a write elsewhere in the database",
       [](testing::AppWithData& data) {
         auto connection = data.app.database.open(data.dirs().db);
         ASSERT_TRUE(connection &&
                     connection->exec("INSERT INTO kv_store VALUES ('k', 'v', 'now')"));
       },
       both},
      {"a selection saved",
       [](testing::AppWithData& data) {
         ASSERT_TRUE(replace_group_selected_photos(data.app.database, data.dirs(), "guest", "g",
                                                   {"p1"}, true));
       },
       both},
      {"other groups chosen",
       [](testing::AppWithData& data) {
         data.edit_state([](BootstrapPayload& p) { p.settings.enabled_group_ids = {"g", "h"}; });
       },
       both},
      {"an account signed in",
       [](testing::AppWithData& data) {
         data.edit_state([](BootstrapPayload& p) {
           p.is_guest = false;
           p.user_name = p.email = "someone";
         });
       },
       both},
      {"a later page listed only",
       [](testing::AppWithData& data) {
         data.app.state.listed_photos->lock().value()->recent.reset();
         ASSERT_TRUE(load_recent_photos(data.context(), 2, 50, std::vector<std::string>{"g"}));
         ASSERT_TRUE(load_recent_photos(data.context(), 1, 20, std::vector<std::string>{"g"}));
       },
       both},
      // Last: it takes the data folder away. The guest who starts again has
      // none of the photos listed before, though the database saw no change.
      {"the data reset",
       [](testing::AppWithData& data) {
         ASSERT_TRUE(reset_development_data(data.context(), "main"));
         signed_in_as_guest(data);
       },
       json()},
  };
  auto data = guest_with_photos();
  for (const auto& c : cases) {
    signed_in_as_guest(*data);
    ASSERT_TRUE(load_recent_photos(data->context(), 1, 50, std::vector<std::string>{"g"}));
    ASSERT_TRUE(load_all_selected_photos(data->context()));
    const json before = handed_photos(*data);
    c.since(*data);
    const json handed = handed_photos(*data);
    json keys = json::array();
    for (const auto& [key, value] : handed.items()) keys.push_back(key);
    EXPECT_EQ(keys, c.keys.is_null() ? json::array() : c.keys) << c.name;
    EXPECT_EQ(handed, lists_answered_now(*data)) << c.name;
    if (std::string(c.name) == "a selection saved") {
      EXPECT_EQ(before["selected"].size(), 2u);
      EXPECT_EQ(handed["selected"].size(), 1u);
    }
  }
}
}  // namespace
}  // namespace tovanel
