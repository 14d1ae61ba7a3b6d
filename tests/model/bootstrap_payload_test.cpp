/*
 * Pins the JSON text of the bootstrap state and the rules for copying and replacing the held
 * state. Texts are compared whole where the exact form matters, and parsed back where escaping and
 * key order do. take_snapshot both copies the held state and advances its number, and
 * replace_held_state swaps in another state while carrying over what must outlive the swap. The
 * snapshot tests therefore depend on the order of these calls.
 */
#include "model/bootstrap_payload.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace tovanel {
namespace {

using nlohmann::ordered_json;

// Needs ordered_json, which keeps the members in document order; the plain json type would sort
// the keys and hide a change in the written order.
std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, _] : object.items()) keys.push_back(key);
  return keys;
}

// The settings part is taken from its own writer, so the tests here fix only where it stands in
// the payload. value() throws if the settings cannot be written, which fails the test.
std::string settings_text(const DesktopSettings& settings) {
  return serialize_desktop_settings(settings).value();
}

TEST(BootstrapJson, SignedOutDefaultIsWrittenWholeAndCompact) {
  // snapshotNumber is null here because this state has not passed through take_snapshot.
  EXPECT_EQ(bootstrap_json(signed_out_bootstrap()),
            R"({"signedIn":false,"isGuest":false,"userName":null,"email":null,)"
            R"("syncStatus":"idle","lastSyncedAt":null,"lastWallpaperPhotoId":null,"device":null,)"
            R"("deviceType":null,"membershipPlan":"free","settings":)" +
                settings_text(default_desktop_settings()) +
                R"(,"groups":[],"photos":[],"wallpaperFailure":null,"snapshotNumber":null})");
}

TEST(BootstrapJson, KeysInOrderAndEveryTextReadsBackThroughAStandardReader) {
  BootstrapPayload payload;
  payload.signed_in = true;
  payload.user_name = "kim\"\\\n\t\x01";
  payload.email = payload.user_name;
  payload.sync_status = SyncStatus::Synced;
  payload.last_synced_at = "2026-12-15T04:00:00+00:00";
  payload.device = DeviceInfo{"dev-1", "linux", "호스트", "1.0.3"};
  payload.device_type = 2;
  payload.membership_plan = MembershipPlan::Paid;
  payload.settings.language = "ko";
  payload.settings.enabled_group_ids = {"가족 사진", "g\"2"};
  GroupSummary group;
  group.group_id = "g1";
  group.group_name = "제주 여행 \"2026\"\\여름";
  group.emoji = "🌊";
  group.group_type = "remote";
  group.photo_count = 3;
  // The same group twice must come out as two array elements: the writer does not merge
  // duplicates.
  payload.groups = {group, group};
  PhotoItem photo;
  photo.photo_id = "p1";
  photo.caption = "바다\r\n\u2028끝";
  photo.download_state = "none";
  photo.metadata = PhotoMetadata{};
  // JSON has no form for NaN or infinity, so both must be written as null while the finite
  // latitude beside them keeps its value.
  photo.metadata->aspect_ratio = std::numeric_limits<double>::quiet_NaN();
  photo.metadata->gps_latitude = 37.5665;
  photo.metadata->gps_longitude = std::numeric_limits<double>::infinity();
  payload.photos = {photo};

  const std::string text = bootstrap_json(payload);
  const auto parsed = ordered_json::parse(text);
  EXPECT_EQ(keys_of(parsed),
            (std::vector<std::string>{"signedIn", "isGuest", "userName", "email", "syncStatus",
                                      "lastSyncedAt", "lastWallpaperPhotoId", "device",
                                      "deviceType", "membershipPlan", "settings", "groups",
                                      "photos", "wallpaperFailure", "snapshotNumber"}));
  EXPECT_EQ(parsed["userName"], *payload.user_name);
  EXPECT_EQ(parsed["syncStatus"], "synced");
  EXPECT_EQ(parsed["membershipPlan"], "paid");
  EXPECT_EQ(parsed["device"]["deviceName"], "호스트");
  EXPECT_EQ(parsed["deviceType"], 2);
  EXPECT_EQ(parsed["settings"]["enabledGroupIds"], ordered_json::array({"가족 사진", "g\"2"}));
  EXPECT_EQ(parsed["settings"].size(), 19u);
  ASSERT_EQ(parsed["groups"].size(), 2u);
  EXPECT_EQ(parsed["groups"][1]["groupName"], group.group_name);
  EXPECT_EQ(parsed["groups"][1]["emoji"], "🌊");
  const auto& metadata = parsed["photos"][0]["metadata"];
  EXPECT_EQ(parsed["photos"][0]["caption"], *photo.caption);
  EXPECT_TRUE(metadata["aspectRatio"].is_null());
  EXPECT_EQ(metadata["gpsLatitude"], 37.5665);
  EXPECT_TRUE(metadata["gpsLongitude"].is_null());
  // Korean text goes out as UTF-8, not as \u escapes.
  EXPECT_NE(text.find("제주 여행"), std::string::npos);
  EXPECT_NE(text.find(R"("userName":"kim\"\\\n\t\u0001")"), std::string::npos) << text;
}

TEST(BootstrapJson, GuestFormAndAbsentDeviceType) {
  BootstrapPayload guest;
  guest.signed_in = true;
  guest.is_guest = true;
  guest.device_type = 2;
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with this prefix.
  EXPECT_EQ(bootstrap_json(guest).rfind(R"({"signedIn":true,"isGuest":true,"userName":null,)"
                                        R"("email":null,"syncStatus":"idle",)",
                                        0),
            0u);
  // The device type is written on its own, even when there is no device record to go with it.
  EXPECT_NE(bootstrap_json(guest).find(R"("device":null,"deviceType":2,)"), std::string::npos);
  guest.device_type.reset();
  EXPECT_NE(bootstrap_json(guest).find(R"("deviceType":null,)"), std::string::npos);
}

TEST(BootstrapPayload, SnapshotSharesNothingWithItsSource) {
  BootstrapPayload source;
  source.groups.emplace_back().group_id = "g1";
  source.photos.emplace_back().metadata.emplace().width = 10;
  // The copy is taken before the source is changed in a group, in a photo's nested metadata and in
  // the settings list, so any sharing at these depths would show up below.
  const BootstrapPayload copy = take_snapshot(source);
  source.groups[0].group_id = "changed";
  source.photos[0].metadata->width = 20;
  source.settings.enabled_group_ids.push_back("g9");
  EXPECT_EQ(copy.groups[0].group_id, "g1");
  EXPECT_EQ(copy.photos[0].metadata->width, 10u);
  EXPECT_TRUE(copy.settings.enabled_group_ids.empty());
}

// A reply taken before a push but delivered after it must lose to the push
// on the page, so every snapshot is numbered above the ones before it, also
// across a whole new state put in place (a sign-in, a sync's result), which
// may itself carry an older number or none.
TEST(BootstrapPayload, SnapshotNumbersGrowAcrossReplacedStates) {
  BootstrapPayload held;
  // The held state starts without a number; the first snapshot sets it to 1 in the held state as
  // well as in the copy.
  const BootstrapPayload reply = take_snapshot(held);
  BootstrapPayload synced = reply;
  synced.sync_status = SyncStatus::Synced;
  // The incoming state carries the 1 it copied from the reply. The held count must go on from
  // there, so the next snapshot is 2.
  replace_held_state(held, synced);
  const BootstrapPayload push = take_snapshot(held);
  // The signed-out state brings no number at all, yet the count is kept and the next snapshot is 3
  // rather than 1.
  replace_held_state(held, signed_out_bootstrap());
  const BootstrapPayload after_sign_out = take_snapshot(held);

  EXPECT_EQ(reply.snapshot_number, 1u);
  EXPECT_EQ(push.snapshot_number, 2u);
  EXPECT_EQ(push.sync_status, SyncStatus::Synced);
  EXPECT_EQ(after_sign_out.snapshot_number, 3u);
  EXPECT_EQ(held.snapshot_number, 3u);
  // This takes a further snapshot and so advances the held number, which is why held is checked
  // against 3 before it.
  EXPECT_NE(bootstrap_json(reply), bootstrap_json(take_snapshot(held)));
  EXPECT_NE(bootstrap_json(push).find(R"(,"snapshotNumber":2})"), std::string::npos);
  // The number says which copy it is, not what the state is.
  EXPECT_EQ(after_sign_out, signed_out_bootstrap());
  // Equality passes over the number, so it is the sync status, idle against synced, that sets
  // these two apart.
  EXPECT_NE(push, reply);
}

TEST(WallpaperResultJson, StateThenSkippedImages) {
  WallpaperResult result{signed_out_bootstrap(), {}};
  // The expected text is built from the same state, so the reply has to embed the state exactly as
  // bootstrap_json writes it, without numbering it anew.
  const std::string state = bootstrap_json(result.bootstrap);
  EXPECT_EQ(to_reply_json(result).text, R"({"bootstrap":)" + state + R"(,"skippedImages":[]})");
  result.skipped_images = {"a.heic: 디코딩 실패", "b\".jpg"};
  EXPECT_EQ(to_reply_json(result).text,
            R"({"bootstrap":)" + state + R"(,"skippedImages":["a.heic: 디코딩 실패","b\".jpg"]})");
}

// A failed wallpaper cycle tells of the desktop: a state loaded or synced
// in place of the held one keeps it, a sign-out does not.
TEST(BootstrapPayload, AReplacedSignedInStateKeepsTheWallpaperFailure) {
  BootstrapPayload held;
  held.signed_in = true;
  held.wallpaper_failure = R"({"code":"WALLPAPER_MONITOR_NOT_SET"})";
  BootstrapPayload synced;
  synced.signed_in = true;
  synced.sync_status = SyncStatus::Synced;
  // The synced state has no failure of its own; the one checked next can only come from the state
  // it replaced.
  replace_held_state(held, synced);
  EXPECT_EQ(held.wallpaper_failure, R"({"code":"WALLPAPER_MONITOR_NOT_SET"})");
  // The failure is itself JSON text but travels as a string, so its quotes are escaped and a
  // reader has to parse it a second time.
  EXPECT_NE(
      bootstrap_json(held).find(R"("wallpaperFailure":"{\"code\":\"WALLPAPER_MONITOR_NOT_SET\"}")"),
      std::string::npos)
      << bootstrap_json(held);
  replace_held_state(held, signed_out_bootstrap());
  EXPECT_EQ(held.wallpaper_failure, std::nullopt);
}

}  // namespace
}  // namespace tovanel
