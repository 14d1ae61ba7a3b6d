// The state a main page made again starts from: the payload get_bootstrap
// would answer and the version, only while someone is signed in.
#include "app/page_start_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/test_app.hpp"
#include "model/bootstrap_payload.hpp"
#include "settings/settings_commands.hpp"

namespace tovanel {
namespace {

using nlohmann::json;

TEST(MainPageStartState, NoneWhileNobodyIsSignedIn) {
  testing::TestApp app;
  EXPECT_EQ(main_page_start_state(app.context, "1.0.3"), std::nullopt);
}

TEST(MainPageStartState, IsWhatTheStartQueryAnswersWithTheVersion) {
  testing::TestApp app;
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
  EXPECT_EQ(handed, (json{{"payload", expected}, {"version", "1.0.3"}}));
  EXPECT_EQ(handed["payload"]["snapshotNumber"], 1);
  EXPECT_EQ(handed["payload"]["groups"][0]["groupName"], "\"Trip\" </script>\u2028\u2029\n\uFFFD");
}

}  // namespace
}  // namespace tovanel
