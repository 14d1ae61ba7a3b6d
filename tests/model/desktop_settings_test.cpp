// The settings record's writer and its two readers.
#include "model/desktop_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tovanel {
namespace {

// Compared byte for byte, so the order of the members, the absence of spaces and the explicit
// nulls are all part of the expected form.
constexpr std::string_view kDefaultText =
    R"({"syncEnabled":true,"enabledGroupIds":[],"wallpaperMode":"favorites_first",)"
    R"("intervalMinutes":1,"lastWallpaperPhotoId":null,"lockscreenEnabled":true,)"
    R"("screensaverEnabled":true,"screensaverIdleMinutes":30,"wifiOnly":false,)"
    R"("cacheLimitMb":2048,"autostartEnabled":false,"screensaverPinEnabled":false,)"
    R"("language":"","galleryLicenseAccepted":false,"termsAcceptedVersion":null,)"
    R"("guideShown":false,"installId":null,"installDate":null,"installReported":false})";

// The eight required keys, as (key, JSON value) pairs, to be varied per case.
using Members = std::vector<std::pair<std::string, std::string>>;
const Members kRequired{
    {"syncEnabled", "true"},  {"enabledGroupIds", R"(["g1"])"}, {"wallpaperMode", R"("latest")"},
    {"intervalMinutes", "5"}, {"lockscreenEnabled", "false"},   {"screensaverEnabled", "true"},
    {"wifiOnly", "false"},    {"cacheLimitMb", "100"},
};

// Keys and values are pasted in without escaping, so a string value must bring its own quotes.
// This also lets a case hold number forms that a JSON writer would not produce, such as -0 or
// 1e999.
std::string object_text(const Members& members) {
  std::string text = "{";
  for (const auto& [key, value] : members) {
    // A length of 1 means only the opening brace is there, so no comma goes before the first
    // member.
    if (text.size() > 1) text += ',';
    text += "\"" + key + "\":" + value;
  }
  return text + "}";
}

// Replaces the value in place when the key is a required one and appends the member otherwise, so
// the result never holds a key twice. Cases that need a duplicate insert it into the finished text
// instead.
Members with(std::string key, std::string value) {
  Members members = kRequired;
  for (auto& member : members) {
    if (member.first == key) {
      member.second = value;
      return members;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
  return members;
}

Members without(const std::string& key) {
  Members members;
  for (const auto& member : kRequired) {
    if (member.first != key) members.push_back(member);
  }
  return members;
}

TEST(DesktopSettingsWriter, DefaultRecordIsExactlyTheKnownText) {
  EXPECT_EQ(serialize_desktop_settings(default_desktop_settings()).value_or(""), kDefaultText);
}

TEST(DesktopSettingsWriter, EveryFieldRoundTripsThroughBothReaders) {
  DesktopSettings s;
  s.sync_enabled = false;
  // A quote, an empty id, a repeated id and non-ASCII text: the list must come back unfiltered and
  // in the same order.
  s.enabled_group_ids = {"g\"1", "", "g\"1", "그룹"};
  s.wallpaper_mode = WallpaperMode::Shuffle;
  // 2^32 - 1 is the largest interval the readers take; 4294967296 is among the rejected cases
  // below.
  s.interval_minutes = 4294967295u;
  // An empty string is a present value and must not come back as an absent one.
  s.last_wallpaper_photo_id = "";
  s.screensaver_idle_minutes = 0;
  s.wifi_only = true;
  s.cache_limit_mb = 7;
  s.autostart_enabled = true;
  s.screensaver_pin_enabled = true;
  s.language = "ja";
  s.gallery_license_accepted = true;
  s.terms_accepted_version = "2024-01\n";
  s.guide_shown = true;
  s.install_id = "id";
  s.install_date = "2025-01-02 03:04:05";
  s.install_reported = true;
  const auto text = serialize_desktop_settings(s);
  ASSERT_TRUE(text);
  // Comparing the result with a plain record holds only if reading succeeded and the fields are
  // equal, so a failed read shows up here too.
  EXPECT_EQ(parse_desktop_settings_text(*text), s);
  EXPECT_EQ(parse_desktop_settings_value(nlohmann::json::parse(*text)), s);

  // A lone 0xFF byte is not valid UTF-8 and cannot stand in JSON text; the writer has to report
  // failure rather than write a damaged record.
  s.language = "\xff";
  EXPECT_FALSE(serialize_desktop_settings(s));
}

TEST(DesktopSettingsReader, AcceptedForms) {
  // Starts from the defaults because keys left out of the text fall back to them. Only fields
  // whose required value differs from the default are set; syncEnabled, screensaverEnabled and
  // wifiOnly already agree.
  DesktopSettings required_only = default_desktop_settings();
  required_only.enabled_group_ids = {"g1"};
  required_only.wallpaper_mode = WallpaperMode::Latest;
  required_only.interval_minutes = 5;
  required_only.lockscreen_enabled = false;
  required_only.cache_limit_mb = 100;

  DesktopSettings shuffled = required_only;
  shuffled.wallpaper_mode = WallpaperMode::Shuffle;
  DesktopSettings empty_photo = required_only;
  empty_photo.last_wallpaper_photo_id = "";
  DesktopSettings zero_interval = required_only;
  // Zero is read as it stands, neither rejected nor raised to the default of 1.
  zero_interval.interval_minutes = 0;

  struct Case {
    std::string name;
    std::string text;
    DesktopSettings expected;
  };
  // Where a case adds keys in front, substr(1) drops the opening brace of the finished object so
  // the new members can take its place. An unknown key may even occur twice, while a known one may
  // not.
  const std::vector<Case> cases{
      {"required keys only", object_text(kRequired), required_only},
      {"unit-variant object", object_text(with("wallpaperMode", R"({"shuffle":null})")), shuffled},
      {"null optional", object_text(with("lastWallpaperPhotoId", "null")), required_only},
      {"empty optional kept", object_text(with("lastWallpaperPhotoId", R"("")")), empty_photo},
      {"zero interval", object_text(with("intervalMinutes", "0")), zero_interval},
      {"unknown keys skipped, twice",
       R"({"x":{"deep":[1,{"y":null}]},"x":2,)" + object_text(kRequired).substr(1), required_only},
      {"white space around", " \t\r\n" + object_text(kRequired) + "\n", required_only},
      {"positional, ten values",
       R"([true,["g1"],"latest",5,"ignored-photo",false,true,30,false,100])",
       [&] {
         // An array is read by position, in the order the writer puts out the keys: the ten values
         // run from syncEnabled to cacheLimitMb, and the later fields keep their defaults.
         auto s = required_only;
         // The fifth position is the photo id, and its text is kept.
         s.last_wallpaper_photo_id = "ignored-photo";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    auto read = parse_desktop_settings_text(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.name;
    // The same text goes through the library's parser first, so both readers are held to the same
    // accepted forms and the same result.
    auto from_value = parse_desktop_settings_value(nlohmann::json::parse(c.text));
    ASSERT_TRUE(from_value) << c.name << ": " << from_value.error();
    EXPECT_EQ(*from_value, c.expected) << c.name;
  }
}

TEST(DesktopSettingsReader, Rejections) {
  struct Case {
    std::string name;
    std::string text;
    // Some faults are gone or fatal before the value reader is reached: json::parse keeps one of
    // two equal keys and skips a leading byte-order mark, and it throws on empty text, trailing
    // text or 1e999.
    bool text_only;  // not expressible as a parsed value
  };
  // Left without its closing bracket so that a case can append further values. Ten are the minimum
  // and nineteen the full record, so nine and twenty lie just outside the range.
  const std::string positional10 = R"([true,[],"latest",1,null,true,true,30,false,2048)";
  // Minus zero can be refused by the value reader too, since the library parses "-0" to a signed
  // integer while a plain "0" becomes an unsigned one.
  const std::vector<Case> cases{
      {"missing syncEnabled", object_text(without("syncEnabled")), false},
      {"missing cacheLimitMb", object_text(without("cacheLimitMb")), false},
      {"null cacheLimitMb", object_text(with("cacheLimitMb", "null")), false},
      {"negative number", object_text(with("intervalMinutes", "-1")), false},
      {"minus zero", object_text(with("intervalMinutes", "-0")), false},
      {"minus zero, optional key", object_text(with("screensaverIdleMinutes", "-0")), false},
      {"minus zero, positional", R"([true,[],"latest",-0,null,true,true,30,false,2048])", false},
      {"byte-order mark before the value", "\xEF\xBB\xBF" + object_text(kRequired), true},
      {"byte-order mark after white space", " \xEF\xBB\xBF" + object_text(kRequired), true},
      {"byte-order mark after the value", object_text(kRequired) + "\xEF\xBB\xBF", true},
      {"fraction", object_text(with("intervalMinutes", "1.5")), false},
      {"exponent", object_text(with("intervalMinutes", "1e3")), false},
      {"2^32", object_text(with("intervalMinutes", "4294967296")), false},
      {"quoted number", object_text(with("intervalMinutes", R"("1")")), false},
      {"number for a flag", object_text(with("syncEnabled", "1")), false},
      {"quoted flag", object_text(with("syncEnabled", R"("true")")), false},
      {"null language", object_text(with("language", "null")), false},
      {"null list", object_text(with("enabledGroupIds", "null")), false},
      {"non-string id", object_text(with("enabledGroupIds", R"(["a",1])")), false},
      {"mode in another case", object_text(with("wallpaperMode", R"("Shuffle")")), false},
      {"unknown mode", object_text(with("wallpaperMode", R"("random")")), false},
      {"two-member mode", object_text(with("wallpaperMode", R"({"shuffle":null,"latest":null})")),
       false},
      {"key differing in case",
       "{\"SyncEnabled\":true," + object_text(without("syncEnabled")).substr(1), false},
      {"duplicate key", object_text(with("syncEnabled", "true")).insert(1, R"("wifiOnly":true,)"),
       true},
      {"trailing text", object_text(kRequired) + " x", true},
      {"empty text", "", true},
      {"a number past a double's range", object_text(with("cacheLimitMb", "1e999")), true},
      {"not an object or array", "42", false},
      {"positional, nine values", R"([true,[],"latest",1,null,true,true,30,false])", false},
      {"positional, twenty values",
       positional10 + R"(,false,false,"",false,null,false,null,null,false,false])", false},
  };
  for (const auto& c : cases) {
    auto read = parse_desktop_settings_text(c.text);
    EXPECT_FALSE(read) << c.name;
    if (!c.text_only) {
      EXPECT_FALSE(parse_desktop_settings_value(nlohmann::json::parse(c.text))) << c.name;
    }
  }
  // The object is complete before the extra brace, so the error must speak of what follows it and
  // not of the object.
  EXPECT_EQ(parse_desktop_settings_text(object_text(kRequired) + "}").error(),
            "trailing characters");
  // The message has to name the missing key; its other wording is left open.
  EXPECT_NE(parse_desktop_settings_text(object_text(without("wifiOnly"))).error().find("wifiOnly"),
            std::string::npos);
  // insert(1, ...) puts the member right after the opening brace, so wifiOnly is met there and
  // again at its usual place, and the error must name it.
  EXPECT_NE(parse_desktop_settings_text(
                object_text(with("wifiOnly", "true")).insert(1, R"("wifiOnly":true,)"))
                .error()
                .find("wifiOnly"),
            std::string::npos);
}

}  // namespace
}  // namespace tovanel
