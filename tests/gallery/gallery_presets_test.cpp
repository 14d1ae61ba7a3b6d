// The gallery manifest: the shipped text, the strict reader and the command.
#include "gallery/gallery_presets.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "common/utf8_text.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_app.hpp"

namespace tovanel {
namespace {

using nlohmann::json;

// One category of one image, with `category` and `image` spliced in as
// further members and `top` as further top-level members.
std::string manifest(std::string_view top = "", std::string_view category = "",
                     std::string_view image = "") {
  // Each spliced piece must end with its own comma, because a fixed member always follows it.
  // "author" stands last in the image so that a test can cut it out together with the comma before
  // it and still have valid JSON.
  return std::string(R"({"version":2,"licenseUrl":"L",)") + std::string(top) +
         R"("categories":[{"id":"sky","nameI18nKey":"gallery.category.sky","emoji":"E",)"
         R"("accentColor":"#000000",)" +
         std::string(category) +
         R"("images":[{"id":"sky_001","unsplashId":"",)"
         R"("filename":"sky_001.jpg","authorProfile":"",)" +
         std::string(image) + R"("author":"A"}]}]})";
}

TEST(GalleryManifest, TheShippedManifestHoldsTheFifteenCategoriesInTileOrder) {
  const auto presets = parse_gallery_presets();
  // Without an argument the parser reads the manifest that ships with the program, so this test
  // has to change whenever that text does.
  ASSERT_TRUE(presets) << presets.error();
  EXPECT_EQ(presets->version, 2u);
  EXPECT_EQ(presets->license_url, "https://creativecommons.org/publicdomain/zero/1.0/");
  // Counts characters, not bytes, so a character that takes several bytes in UTF-8 adds one.
  EXPECT_EQ(utf8_char_count(presets->curator_note), 242u);
  for (const char* word : {"15 categories", "Openverse (https://", "CC0", "searchKeywords"}) {
    EXPECT_NE(presets->curator_note.find(word), std::string::npos) << word;
  }

  const struct {
    const char* id;
    const char* emoji;
    const char* accent;
    const char* keywords;
  } expected[] = {
      {"nature", "\U0001F3D4", "#4a7c59", "nature,landscape,mountain"},
      {"space", "\U0001F30C", "#2d1b69", "space,galaxy,cosmos"},
      {"nordic", "\U0001F9CA", "#1e4d6b", "iceberg,glacier"},
      {"desert", "\U0001F3DC", "#c79a5b", "desert,dune,sand"},
      {"ocean", "\U0001F30A", "#1a6b8a", "ocean,beach,sea"},
      {"cats", "\U0001F431", "#f4a261", "cat,kitten,feline"},
      {"dogs", "\U0001F436", "#8b6c5c", "dog,puppy,canine"},
      {"birds", "\U0001F99C", "#00897b", "bird,wildlife,avian"},
      {"fish", "\U0001F41F", "#0277bd", "fish,aquarium,underwater"},
      {"flowers", "\U0001F337", "#e63946", "flower,bloom,blossom"},
      {"trees", "\U0001F333", "#2a9d8f", "tree,forest,woodland"},
      {"europe", "\U0001F3DB\uFE0F", "#8d99ae", "europe,architecture,city"},
      {"sky", "\u2601\uFE0F", "#89c2d9", "sky,clouds,sunset"},
      {"autumn", "\U0001F342", "#c1440e", "autumn,fall,foliage"},
      {"waterfall", "\U0001F3DE\uFE0F", "#48a9a6", "waterfall,nature"},
  };
  // Stops the test on a wrong count, since the loop below indexes the categories by the length of
  // the expected table.
  ASSERT_EQ(presets->categories.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const GalleryCategory& c = presets->categories[i];
    const std::string id = expected[i].id;
    EXPECT_EQ(c.id, id);
    // The translation key is always the id behind a fixed prefix, so a renamed category needs both
    // changed together.
    EXPECT_EQ(c.name_i18n_key, "gallery.category." + id);
    EXPECT_EQ(c.emoji, expected[i].emoji) << id;
    EXPECT_EQ(c.accent_color, expected[i].accent) << id;
    EXPECT_EQ(c.search_keywords, expected[i].keywords) << id;
    ASSERT_EQ(c.images.size(), 10u) << id;
    for (std::size_t n = 0; n < 10; ++n) {
      // Numbers have three digits and start at 1: n = 0 gives "_001" and n = 9 gives "_010".
      const std::string number = (n + 1 < 10 ? "_00" : "_0") + std::to_string(n + 1);
      // The fields are given by position, so their order in GalleryImage matters here. Shipped
      // images carry only an id and a file name; the other texts are empty.
      const GalleryImage want{id + number, "", id + number + ".jpg", "", ""};
      EXPECT_EQ(c.images[n], want) << id << n;
    }
  }
}

TEST(GalleryManifest, MissingOptionalFieldsUnknownMembersAndTrailingSpaceRead) {
  // Unknown members are skipped whole, so the "id" and "images" inside "extra" are not taken for
  // the category's own. Repeating an unknown member is harmless, while repeating a known one is an
  // error. Names are case-sensitive, so "Author" is unknown and its null does not count against
  // "author".
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no searchKeywords and no curatorNote", manifest()},
      {"a nested unknown member", manifest("", R"("extra":{"id":null,"images":[1,{"a":2}]},)")},
      {"an unknown member given twice", manifest(R"("x":1,"x":[null],)")},
      {"an unknown image member", manifest("", "", R"("Author":null,)")},
      {"white space after the value", manifest() + " \t\r\n"},
  };
  for (const auto& c : cases) {
    const auto presets = parse_gallery_presets(c.text);
    ASSERT_TRUE(presets) << c.name << ": " << presets.error();
    ASSERT_EQ(presets->categories.size(), 1u) << c.name;
    // The two optional texts read as empty strings when absent, so users of the manifest need no
    // separate case for a missing value.
    EXPECT_EQ(presets->curator_note, "") << c.name;
    EXPECT_EQ(presets->categories[0].search_keywords, "") << c.name;
    EXPECT_EQ(presets->categories[0].images[0].author, "A") << c.name;
  }
  // 4294967295 is 2^32 - 1, the largest version accepted; one more is refused in the next test. An
  // empty category list and an empty license address are valid as well.
  const auto widest = parse_gallery_presets(
      R"({"version":4294967295,"licenseUrl":"","categories":[],"curatorNote":"n"})");
  ASSERT_TRUE(widest) << widest.error();
  EXPECT_EQ(widest->version, 4294967295u);
  EXPECT_EQ(widest->curator_note, "n");
}

TEST(GalleryManifest, BadManifestsFailNamingTheProblem) {
  // Removes the first occurrence only. The member has to be present: otherwise find() returns npos
  // and erase() throws, so a misspelled piece cannot pass unnoticed.
  const auto without = [](std::string text, std::string_view member) {
    const std::size_t at = text.find(member);
    return text.erase(at, member.size());
  };
  const struct {
    const char* name;
    std::string text;
    const char* named;  // a piece of the message
  } cases[] = {
      {"an image without author", without(manifest(), R"(,"author":"A")"), "author"},
      {"a category with two ids", manifest("", R"("id":"sea",)"), "duplicate field `id`"},
      {"a doubled top-level field", manifest(R"("licenseUrl":"M",)"), "licenseUrl"},
      {"version -1", R"({"version":-1,"licenseUrl":"","categories":[]})", "version"},
      {"version 2.5", R"({"version":2.5,"licenseUrl":"","categories":[]})", "version"},
      {"version 2^32", R"({"version":4294967296,"licenseUrl":"","categories":[]})", "version"},
      {"version as text", R"({"version":"2","licenseUrl":"","categories":[]})", "version"},
      {"a second JSON value", manifest() + " {}", "line 1"},
      {"trailing text", manifest() + "x", "line 1"},
      {"a null curatorNote", manifest(R"("curatorNote":null,)"), "curatorNote"},
      {"a null searchKeywords", manifest("", R"("searchKeywords":null,)"), "searchKeywords"},
      {"no categories", R"({"version":2,"licenseUrl":""})", "categories"},
      {"categories not a list", R"({"version":2,"licenseUrl":"","categories":{}})", "categories"},
      {"a category as a list", R"({"version":2,"licenseUrl":"","categories":[[]]})",
       "GalleryCategory"},
      {"not an object", "[]", "GalleryPresets"},
      {"an emoji as a number", without(manifest("", R"("emoji":1,)"), R"("emoji":"E",)"), "emoji"},
      {"not JSON", "", "parse error"},
  };
  for (const auto& c : cases) {
    const auto presets = parse_gallery_presets(c.text);
    ASSERT_FALSE(presets) << c.name;
    // Only a piece of the message is compared, so its wording can change as long as it still names
    // the problem.
    EXPECT_NE(presets.error().find(c.named), std::string::npos)
        << c.name << ": " << presets.error();

    // The same text goes through the command's loader, which must pass the parser's message on
    // unchanged as the "error" parameter.
    const auto loaded = load_gallery_presets_from(c.text);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(
        command_error_to_json(loaded.error()),
        command_error_to_json(
            CommandError("GALLERY_PRESETS_PARSE_FAILED").with_param_str("error", presets.error())))
        << c.name;
  }
}

TEST(GalleryManifest, TheMessageSaysWhereTheBadFieldIs) {
  // The image now has "filename" twice, the second time as a number. The test fixes where the
  // problem is reported and leaves the reason open. Both indexes in the path count from zero, so
  // they mean the first category's first image.
  const auto presets = parse_gallery_presets(manifest("", "", R"("filename":7,)"));
  ASSERT_FALSE(presets);
  EXPECT_NE(presets.error().find("/categories/0/images/0"), std::string::npos) << presets.error();
}

TEST(LoadGalleryPresets, WritesEveryMemberInOrderWithEmptyTexts) {
  const auto loaded = load_gallery_presets_from(manifest("", R"("extra":{"a":1},)"));
  ASSERT_TRUE(loaded) << command_error_to_json(loaded.error());
  // The reply has its own fixed order: "author" comes before "authorProfile", although the input
  // has them the other way round. The absent optional texts are written as "", and the unknown
  // "extra" is dropped.
  EXPECT_EQ(to_reply_json(*loaded).text,
            R"({"version":2,"licenseUrl":"L","curatorNote":"","categories":[{"id":"sky",)"
            R"("nameI18nKey":"gallery.category.sky","emoji":"E","accentColor":"#000000",)"
            R"("searchKeywords":"","images":[{"id":"sky_001","unsplashId":"",)"
            R"("filename":"sky_001.jpg","author":"A","authorProfile":""}]}]})");
}

TEST(LoadGalleryPresets, TheCommandRepliesWithTheShippedManifest) {
  testing::TestApp app;
  Dispatcher dispatcher(app.context, command_table());
  testing::ReplyLog log;
  dispatcher.handle(CommandCall{"load_gallery_presets", json::object(), "main"}, log.responder());
  // Waits for the reply instead of reading the log at once, so the test does not depend on the
  // handler answering before handle() returns.
  const auto replies = log.wait_for(1);
  ASSERT_EQ(replies.size(), 1u);
  // A rejected call would have an error as its text, and parsing that below would only hide the
  // real cause.
  ASSERT_TRUE(replies[0].resolved) << replies[0].text;
  // The reply reads back as the manifest it came from.
  const auto again = parse_gallery_presets(replies[0].text);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, parse_gallery_presets().value());
  // Index 12 is the thirteenth tile, sky. Its emoji is a character plus a variation selector, and
  // both must survive the way through JSON.
  EXPECT_EQ(json::parse(replies[0].text)["categories"][12]["emoji"], "\u2601\uFE0F");
}

}  // namespace
}  // namespace tovanel
