/*
 * Pins down the JSON text that the payload functions write for photos, groups, devices, progress
 * events, monitors, photo pages and saved paths. The photo test fills a few fields, serializes
 * into a string and parses it back, which separates key order and decoded values from the raw
 * number format and spacing. The other tests compare text with literals, so a moved key, a null
 * that goes missing or a changed escape fails them. Absent optional values are expected as
 * explicit nulls rather than left-out keys.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "model/event_payloads.hpp"
#include "model/payload.hpp"

namespace tovanel {
namespace {

using nlohmann::ordered_json;

TEST(PayloadJson, PhotoKeysInOrderAndNonFiniteAsNull) {
  PhotoItem photo;
  // The quote, backslash and newline must be escaped on output; parsing the text back has to give
  // the same characters.
  photo.photo_id = "p\"1\\";
  photo.group_id = "g\n1";
  photo.uploader_name = "김철수";
  photo.download_state = "none";
  photo.metadata = PhotoMetadata{};
  photo.metadata->width = 4000;
  photo.metadata->aspect_ratio = 4000.0 / 3000.0;
  // JSON has no notation for NaN or infinity, so both coordinates have to come out as null for the
  // text to stay parseable.
  photo.metadata->gps_latitude = std::numeric_limits<double>::quiet_NaN();
  photo.metadata->gps_longitude = -std::numeric_limits<double>::infinity();
  std::string out;
  serialize_photo(photo, out);
  // ordered_json keeps keys in the order they were read, where plain nlohmann::json would sort
  // them and hide a wrong order.
  const auto parsed = ordered_json::parse(out);
  std::vector<std::string> keys;
  for (const auto& [key, _] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "photoId", "groupId", "uploaderId", "uploaderName", "caption", "thumbnailRemoteUrl",
                "originalRemoteUrl", "thumbnailObjectKey", "originalObjectKey",
                "localThumbnailPath", "localOriginalPath", "localThumbnailDataUrl",
                "localOriginalDataUrl", "likedCount", "uploadedAt", "downloadState", "metadata"}));
  EXPECT_EQ(parsed["photoId"], "p\"1\\");
  EXPECT_EQ(parsed["groupId"], "g\n1");
  EXPECT_EQ(parsed["uploaderName"], "김철수");
  EXPECT_TRUE(parsed["caption"].is_null());
  EXPECT_EQ(parsed["likedCount"], 0);
  EXPECT_EQ(parsed["metadata"]["width"], 4000);
  EXPECT_TRUE(parsed["metadata"]["height"].is_null());
  EXPECT_TRUE(parsed["metadata"]["gpsLatitude"].is_null());
  EXPECT_TRUE(parsed["metadata"]["gpsLongitude"].is_null());
  // 4000 / 3000 is checked in the raw text because parsing would hide how many digits were
  // written. The trailing comma shows that the number ends after the sixteenth 3.
  EXPECT_NE(out.find("\"aspectRatio\":1.3333333333333333,"), std::string::npos) << out;
  // No value set above contains a space, so a space found here could come only from formatting
  // between tokens.
  EXPECT_EQ(out.find(' '), std::string::npos);
}

TEST(PayloadJson, GroupAndDevice) {
  GroupSummary group{"local-0123456789abcdef",
                     "Trip",
                     "📁",
                     "local",
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     "/home/u/Trip",
                     1,
                     42,
                     true,
                     false,
                     std::nullopt};
  EXPECT_EQ(
      group_json(group),
      R"({"groupId":"local-0123456789abcdef","groupName":"Trip","emoji":"📁","groupType":"local",)"
      R"("localCoverPath":null,"localCoverDataUrl":null,"coverUrl":null,"coverObjectKey":null,)"
      R"("localFolderPath":"/home/u/Trip","memberCount":1,"photoCount":42,"isOwner":true,)"
      R"("isShared":false,"lastActivityAt":null})");
  std::string device;
  serialize_device({"d", "linux", "host", "1.0.3"}, device);
  EXPECT_EQ(device,
            R"({"deviceId":"d","platform":"linux","deviceName":"host","appVersion":"1.0.3"})");
}

TEST(EventPayloads, ProgressForms) {
  // The message is itself JSON text. It must travel as one escaped string, not as a nested object.
  ProgressEvent event{"downloading", 3, 12, R"({"code":"SYNC_DOWNLOADING_THUMB"})", std::nullopt};
  EXPECT_EQ(
      sync_progress_json(event),
      R"({"phase":"downloading","current":3,"total":12,"message":"{\"code\":\"SYNC_DOWNLOADING_THUMB\"}"})");
  // The same event gains a detail key in the wallpaper form, null while unset; the sync form above
  // has no such key.
  EXPECT_EQ(
      wallpaper_progress_json(event),
      R"({"phase":"downloading","current":3,"total":12,"message":"{\"code\":\"SYNC_DOWNLOADING_THUMB\"}","detail":null})");
  event.detail = "monitor 2";
  EXPECT_NE(wallpaper_progress_json(event).find(R"("detail":"monitor 2")"), std::string::npos);
}

TEST(EventPayloads, MonitorsPagesListsAndSavedPath) {
  MonitorSummary left{"\\\\.\\DISPLAY2", "Left", 1, 0, -1920, 0, 1920, 1080, "landscape", false};
  EXPECT_EQ(
      monitor_list_json({left}),
      R"([{"devicePath":"\\\\.\\DISPLAY2","displayName":"Left","logicalIndex":1,"nativeIndex":0,)"
      R"("left":-1920,"top":0,"width":1920,"height":1080,"orientation":"landscape","isPrimary":false}])");
  // An offset of 50 lies past the total of 7: the page is empty, yet the total and the asked range
  // are still reported.
  EXPECT_EQ(photo_page_json(PhotoPage{{}, 7, 50, 50}),
            R"({"photos":[],"totalCount":7,"offset":50,"limit":50})");
  EXPECT_EQ(photo_list_json({}), "[]");
  EXPECT_EQ(saved_path_json("/tmp/a \"b\".jpg"), R"({"savedPath":"/tmp/a \"b\".jpg"})");
}

}  // namespace
}  // namespace tovanel
