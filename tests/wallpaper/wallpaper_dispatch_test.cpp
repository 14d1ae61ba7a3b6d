// The wallpaper commands as the pages reach them through the dispatcher.
#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/reply_log.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using nlohmann::json;
using testing::AppWithData;
using testing::ReplyLog;

// Arguments default to an empty object, not to null, so a command without parameters still gets an
// object.
ReplyLog::Reply call_once(Dispatcher& dispatcher, std::string name, json args = json::object()) {
  return testing::call_once(dispatcher, CommandCall{std::move(name), std::move(args), "main"});
}

TEST(WallpaperCommandsDispatch, EachCommandRepliesInItsOwnForm) {
  AppWithData fixture;
  fixture.load_account("user-1");
  fixture.app.desktop.set_monitors({{"xrandr:LEFT", 0, 0, 1920, 1080}});
  Dispatcher dispatcher(fixture.context(), command_table());

  const auto monitors = call_once(dispatcher, "load_monitor_summaries");
  ASSERT_TRUE(monitors.resolved) << monitors.text;
  // The reply is a list with camelCase keys, as the pages read it.
  EXPECT_EQ(json::parse(monitors.text)[0]["devicePath"], "xrandr:LEFT");

  // No wallpaper has been applied yet, so there is nothing to put on the lock screen. That is
  // answered with false and not with an error.
  EXPECT_EQ(call_once(dispatcher, "apply_lock_screen_now").text, "false");
  testing::TempDir pictures;
  testing::write_file(pictures.path() / "a.jpg", "jpeg");
  // Setting a picture straight on the fake desktop is enough for the next call to answer true; no
  // planning run is needed.
  ASSERT_TRUE(fixture.app.desktop.apply_monitor_wallpapers(
      {{"xrandr:LEFT", pictures.path() / "a.jpg", 0, 0, 1920, 1080}}));
  EXPECT_EQ(call_once(dispatcher, "apply_lock_screen_now").text, "true");
  fixture.app.lock_screen.fail_with(DesktopError{"failed to set lock screen image", "refused"});
  const auto refused = call_once(dispatcher, "apply_lock_screen_now");
  EXPECT_FALSE(refused.resolved);
  // The two texts of the desktop error are joined with a colon into "cause". The whole text can be
  // compared because nlohmann::json writes object keys in sorted order.
  EXPECT_EQ(refused.text,
            "{\"code\":\"LOCK_SCREEN_NOT_SET\",\"params\":{\"adviceKey\":\"errors.DESKTOP_ADVICE_"
            "CHECK\",\"cause\":\"failed to set lock screen image: refused\"}}");

  // A missing allowShrink and an explicit null must both be accepted as unset. The second save
  // repeats the same two ids, so it does not shrink anything.
  for (const json& args :
       {json{{"groupId", "g1"}, {"photoIdsInOrder", {"a", "b"}}},
        json{{"groupId", "g1"}, {"photoIdsInOrder", {"a", "b"}}, {"allowShrink", nullptr}}}) {
    const auto saved = call_once(dispatcher, "save_group_selected_photos", args);
    EXPECT_TRUE(saved.resolved) << saved.text;
    EXPECT_EQ(saved.text, "null");
  }
  const auto shrunk = call_once(dispatcher, "save_group_selected_photos",
                                json{{"groupId", "g1"}, {"photoIdsInOrder", json::array()}});
  EXPECT_FALSE(shrunk.resolved);
  // From two ids to none without the flag is refused. An error without parameters is written
  // without a "params" key.
  EXPECT_EQ(shrunk.text, R"({"code":"SETTINGS_SELECTED_PHOTOS_SAVE_FAILED"})");

  // No picture was ever rendered for this photo, and clearing still succeeds; a command without a
  // result answers null.
  const auto cleared = call_once(dispatcher, "clear_wallpaper_state", json{{"photoIds", {"a"}}});
  EXPECT_EQ(cleared.text, "null");
  EXPECT_TRUE(cleared.resolved);

  const auto opened = call_once(dispatcher, "open_cache_folder");
  EXPECT_EQ(opened.text, "null");
  EXPECT_EQ(fixture.app.opener.opened(), std::vector<std::string>{fixture.data_root().string()});
}

}  // namespace
}  // namespace tovanel
