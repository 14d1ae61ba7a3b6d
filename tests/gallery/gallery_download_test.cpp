// Whole gallery downloads against a scripted image-search server and a real
// database: counters, pauses, progress events, files, credits, registration.
#include "gallery/gallery_download.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "fakes/app_with_data.hpp"
#include "fakes/fake_image_search.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/scripted_gallery_random.hpp"
#include "gallery/gallery_folders.hpp"
#include "local_folder/local_ids.hpp"
#include "storage/db/database.hpp"
#include "storage/object_store/object_store.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeImageSearch;

// The picture is encoded once and shared, so the served body and the saved file can be compared
// byte for byte.
const std::string& jpeg() {
  static const std::string bytes =
      testing::encode_image(testing::gradient_pixels(8, 6, 3), testing::FixtureFormat::Jpeg);
  return bytes;
}

// "<id>_001.jpg" to "<id>_<count>.jpg" and the credit file, sorted.
std::vector<std::string> saved_names(const std::string& id, int count) {
  // The credit file counts as one of the names: a count of 1 gives ATTRIBUTION.txt and
  // nature_001.jpg. In byte order the capital A sorts before the lowercase category ids.
  std::vector<std::string> names{"ATTRIBUTION.txt"};
  for (int i = 1; i <= count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", i);
    names.push_back(id + "_" + number + ".jpg");
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Holds what one download touches, so each test can look at the state, the files, the requests,
// the pauses and the log afterwards. The random source starts without scripted draws. The tests
// that leave it so see page 10 and the results in served order, which is what drawing the upper
// end of each range gives.
struct GalleryDownload : ::testing::Test {
  testing::AppWithData data;
  testing::TempDir chosen;
  FakeImageSearch server;
  testing::ScriptedGalleryRandom random;
  std::vector<std::chrono::milliseconds> pauses;
  std::ostringstream log;

  // The database and the stored sign-in must exist before any run, since a run without a sign-in
  // is refused. The server then offers twenty pictures, /img/0.jpg to /img/19.jpg, all with the
  // same bytes.
  void SetUp() override {
    ASSERT_TRUE(init_database(data.app.database, data.dirs()));
    data.store_sign_in("user-1");
    for (int i = 0; i < 20; ++i) {
      server.serve("/img/" + std::to_string(i) + ".jpg",
                   {.body = jpeg(), .content_type = "image/jpeg"});
    }
  }

  std::string picture(int i) { return server.url_of("/img/" + std::to_string(i) + ".jpg"); }
  // Only addresses 0 to 19 are served, so a count above 20 would add pictures that fail to
  // download.
  std::vector<std::string> pictures(int count) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) urls.push_back(picture(i));
    return urls;
  }

  // Downloads go into this subfolder of the chosen folder, not straight into it.
  fs::path root() const { return chosen.path() / "Tovanel Gallery"; }

  // Runs the real download with replaced services. The sleep only notes the requested pause, so
  // tests can check the waiting time without spending it, and log lines land in the fixture's own
  // stream.
  Result<BootstrapPayload, CommandError> run(const std::vector<std::string>& ids) {
    const GalleryDownloadServices services{
        .api_base = server.url(),
        .sleep = [this](std::chrono::milliseconds pause) { pauses.push_back(pause); },
        .random = random,
        .log = log,
        .local_access = LocalAccess::EveryHop,
    };
    return download_and_register_gallery_with(data.context(), ids, chosen.path().string(),
                                              services);
  }

  // Returns the events of all runs so far in the order they were sent, so a test that runs twice
  // would see both runs together.
  std::vector<json> progress() {
    std::vector<json> events;
    for (const auto& event : data.app.shell.events_named("gallery-progress")) {
      events.push_back(json::parse(event.payload));
    }
    return events;
  }

  // Keeps the order of the state, which the tests compare with the order of the requested
  // categories.
  std::vector<std::string> group_ids() {
    std::vector<std::string> ids;
    for (const auto& group : data.state().groups) ids.push_back(group.group_id);
    return ids;
  }
};

TEST_F(GalleryDownload, ThreeCategoriesFillThirtyPicturesAndBecomeGroups) {
  // Every search gets the same twenty results, but a category stops after ten saved pictures, so
  // three categories make thirty.
  server.set_search(FakeImageSearch::results_for(pictures(20)));
  const auto reply = run({"nature", "space", "nordic"});
  ASSERT_TRUE(reply) << command_error_to_json(reply.error());

  const auto events = progress();
  ASSERT_EQ(events.size(), 30u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The done counter runs on across categories: event 10 is the first of "space" and reports 11.
    // The total is 30 from the first event on, so it is known before the later searches are made.
    const char* category = i < 10 ? "nature" : i < 20 ? "space" : "nordic";
    EXPECT_EQ(events[i]["done"], i + 1);
    EXPECT_EQ(events[i]["total"], 30);
    EXPECT_EQ(events[i]["categoryId"], category);
    EXPECT_EQ(events[i]["status"], "ok");
    EXPECT_EQ(events[i]["failedCount"], 0);
  }
  // The raw text is compared once, because the parsed checks above would not notice a different
  // key order.
  EXPECT_EQ(data.app.shell.events_named("gallery-progress")[0].payload,
            R"({"done":1,"total":30,"categoryId":"nature","categoryEmoji":"🏔",)"
            R"("filename":"nature_001.jpg","status":"ok","failedCount":0})");
  // Three searches need two pauses: one before the second and one before the third, with none at
  // the start or the end.
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1100),
                                                            std::chrono::milliseconds(1100)}));

  const auto searches = server.searches();
  ASSERT_EQ(searches.size(), 3u);
  // The category's search words are joined with plus signs, and page 10 is the unscripted draw.
  EXPECT_EQ(searches[0].query,
            "q=nature+landscape+mountain&license=cc0&aspect_ratio=wide&size=large&mature=false"
            "&page_size=20&page=10");
  // The search words need not contain the category id: "nordic" looks for icebergs and glaciers.
  EXPECT_EQ(searches[2].query.rfind("q=iceberg+glacier&", 0), 0u) << searches[2].query;

  std::vector<std::string> expected_groups;
  for (const std::string id : {"nature", "space", "nordic"}) {
    EXPECT_EQ(testing::file_names_in(root() / id), saved_names(id, 10)) << id;
    EXPECT_EQ(testing::read_file(root() / id / (id + "_001.jpg")), jpeg());
    // A group's id is derived from its folder path, so the expected ids can be worked out without
    // looking at the state.
    expected_groups.push_back(local_group_id((root() / id).string()));
  }
  EXPECT_EQ(group_ids(), expected_groups);
  EXPECT_EQ(reply->groups.size(), 3u);
  EXPECT_EQ(log.str(), "");
}

TEST_F(GalleryDownload, AFourthCategoryIsNotSearchedButItsEarlierPicturesAreRegistered) {
  server.set_search(FakeImageSearch::results_for(pictures(20)));
  // "ocean" comes fourth, past the three categories that are searched, but its folder already
  // holds a picture and so still becomes a group. "cats" has no folder, and none is made for it.
  fs::create_directories(root() / "ocean");
  testing::write_file(root() / "ocean" / "ocean_001.jpg", jpeg());
  const auto reply = run({"nature", "space", "nordic", "ocean", "cats"});
  ASSERT_TRUE(reply) << command_error_to_json(reply.error());
  EXPECT_EQ(server.searches().size(), 3u);
  const auto events = progress();
  ASSERT_EQ(events.size(), 30u);
  // The total counts only the searched categories, 3 times 10, not the five requested.
  EXPECT_EQ(events.back()["total"], 30);
  // A category that was not searched gets no credit file, so the folder keeps just its earlier
  // picture.
  EXPECT_EQ(testing::file_names_in(root() / "ocean"), std::vector<std::string>{"ocean_001.jpg"});
  EXPECT_FALSE(fs::exists(root() / "cats"));
  // The size is asserted first because the next line reads the fourth entry.
  ASSERT_EQ(group_ids().size(), 4u);
  EXPECT_EQ(group_ids()[3], local_group_id((root() / "ocean").string()));
}

TEST_F(GalleryDownload, FailedAttemptsDoNotUseUpTheNumber) {
  // Three ways to fail although a reply arrives: a body that breaks off after 10 bytes, an HTML
  // page sent with status 200, and a body one byte over the size limit. A good status alone must
  // not be enough to save a picture.
  server.serve("/cut", {.body = jpeg(), .content_type = "image/jpeg", .cut_off_after = 10});
  server.serve("/page", FakeImageSearch::html_error_page(200));
  server.serve("/huge",
               {.body = jpeg(), .content_type = "image/jpeg", .padded_to = kMaxObjectBytes + 1});
  // The bad addresses come first, so the failures happen while number 001 is still open.
  std::vector<std::string> urls{server.url_of("/cut"), server.url_of("/page"),
                                server.url_of("/huge")};
  for (const auto& url : pictures(10)) urls.push_back(url);
  server.set_search(FakeImageSearch::results_for(urls));

  const auto reply = run({"nature"});
  ASSERT_TRUE(reply) << command_error_to_json(reply.error());
  const auto events = progress();
  // Three failed and ten successful attempts each send one event, 13 in all.
  ASSERT_EQ(events.size(), 13u);
  for (std::size_t i = 0; i < 3; ++i) {
    // While attempts fail, done stays 0 and the file name stays nature_001.jpg; only failedCount
    // climbs, from 1 to 3.
    EXPECT_EQ(events[i]["status"], "failed");
    EXPECT_EQ(events[i]["filename"], "nature_001.jpg");
    EXPECT_EQ(events[i]["failedCount"], i + 1);
    EXPECT_EQ(events[i]["done"], 0);
    EXPECT_EQ(events[i]["total"], 10);
  }
  // The fourth attempt takes the number the three failures left free, so the saved names have no
  // gap.
  EXPECT_EQ(events[3]["filename"], "nature_001.jpg");
  EXPECT_EQ(events[3]["status"], "ok");
  // Failures do not count towards done, so the category still reaches its ten pictures.
  EXPECT_EQ(events.back()["done"], 10);
  EXPECT_EQ(events.back()["failedCount"], 3);
  // No cut-off, false or oversized body stands under a picture's name.
  EXPECT_EQ(testing::file_names_in(root() / "nature"), saved_names("nature", 10));
  EXPECT_EQ(testing::read_file(root() / "nature" / "nature_001.jpg"), jpeg());

  std::istringstream lines(log.str());
  std::string line;
  int failures = 0;
  while (std::getline(lines, line)) {
    // Only the start of each line is compared, since the error text differs between the three
    // causes.
    EXPECT_EQ(line.rfind("[gallery] download failed: nature_001.jpg ({\"code\":"
                         "\"GALLERY_IMAGE_DOWNLOAD_FAILED\",\"params\":{\"error\":",
                         0),
              0u)
        << line;
    ++failures;
  }
  EXPECT_EQ(failures, 3);
}

TEST_F(GalleryDownload, EveryAttemptFailingRegistersNothing) {
  std::vector<std::string> urls;
  // None of these addresses is served, so each answers 404. There are 25 of them, more than the
  // limit on attempts, so the count below shows the limit and not the end of the list.
  for (int i = 0; i < 25; ++i) urls.push_back(server.url_of("/missing/" + std::to_string(i)));
  server.set_search(FakeImageSearch::results_for(urls));
  const auto reply = run({"nature"});
  ASSERT_FALSE(reply);
  // A run that saves nothing in any category is an error. Its query reads "all" because it speaks
  // for the whole run, not for one search.
  EXPECT_EQ(command_error_to_json(reply.error()),
            R"({"code":"GALLERY_SEARCH_NO_RESULTS","params":{"query":"all"}})");
  const auto events = progress();
  ASSERT_EQ(events.size(), 20u) << "at most twenty attempts";
  EXPECT_EQ(events.back()["failedCount"], 20);
  EXPECT_TRUE(testing::file_names_in(root() / "nature").empty()) << "no credit file either";
  EXPECT_TRUE(group_ids().empty());
  // A refused request is logged with its status, whereas a bad body is logged with an error text.
  EXPECT_EQ(log.str().rfind("[gallery] download failed: nature_001.jpg ({\"code\":"
                            "\"GALLERY_IMAGE_DOWNLOAD_FAILED\",\"params\":{\"status\":404,",
                            0),
            0u)
      << log.str();
}

TEST_F(GalleryDownload, TheFiletypeChoosesTheExtension) {
  const std::string png =
      testing::encode_image(testing::gradient_pixels(8, 6, 3), testing::FixtureFormat::Png);
  server.serve("/png", {.body = png, .content_type = "image/png"});
  // The extension is the filetype in lowercase when it is a known one: "JPEG" gives .jpeg and
  // "PNG" gives .png. The values "gif", "svg" and null all fall back to .jpg. The five names below
  // depend on the results keeping their order.
  const json results = {{"results",
                         {{{"url", picture(0)}, {"filetype", "JPEG"}},
                          {{"url", server.url_of("/png")}, {"filetype", "PNG"}},
                          {{"url", picture(1)}, {"filetype", "gif"}},
                          {{"url", picture(2)}, {"filetype", "svg"}},
                          {{"url", picture(3)}, {"filetype", nullptr}}}}};
  server.set_search({.body = results.dump()});
  ASSERT_TRUE(run({"nature"}));
  EXPECT_EQ(testing::file_names_in(root() / "nature"),
            (std::vector<std::string>{"ATTRIBUTION.txt", "nature_001.jpeg", "nature_002.png",
                                      "nature_003.jpg", "nature_004.jpg", "nature_005.jpg"}));
  // The bytes are saved as they came; the picture is not converted.
  EXPECT_EQ(testing::read_file(root() / "nature" / "nature_002.png"), png);
}

TEST_F(GalleryDownload, AnEmptyDrawnPageIsRetriedOnPageOne) {
  // The draw of 7 sends the first search to page 7. The queued empty reply answers that search,
  // and the standing reply set after it answers the next one.
  random = testing::ScriptedGalleryRandom({7});
  server.queue_search({.body = R"({"results":[]})"});
  server.set_search(FakeImageSearch::results_for(pictures(1)));
  ASSERT_TRUE(run({"nature"}));
  const auto searches = server.searches();
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_TRUE(searches[0].query.ends_with("&page=7")) << searches[0].query;
  EXPECT_TRUE(searches[1].query.ends_with("&page=1")) << searches[1].query;
  // With a single category the only pause is the one before the retry, so a retry waits as long as
  // a new category does.
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1100)});
  EXPECT_EQ(testing::file_names_in(root() / "nature"), saved_names("nature", 1));
}

TEST_F(GalleryDownload, SearchesThatFindNothingAreLoggedAndPassedOver) {
  struct Case {
    const char* name;
    std::deque<std::uint32_t> draws;
    std::vector<FakeImageSearch::Reply> replies;
    std::size_t searches;
    std::string line;
  };
  // A search that starts on page 1 has no other page to fall back to, so it is made once. Starting
  // on page 7 or 4, an empty answer leads to one more search on page 1. A body of "{}" without a
  // results list counts as empty, not as an error.
  const std::vector<Case> cases{
      {"page 1 fails without a retry",
       {1},
       {{.status = 503}},
       1,
       "[gallery] search failed: nature "
       R"(({"code":"GALLERY_SEARCH_NOT_OK","params":{"status":503}}))"
       "\n"},
      {"the retry fails",
       {7},
       {{.body = "{}"}, {.status = 503}},
       2,
       "[gallery] search failed: nature "
       R"(({"code":"GALLERY_SEARCH_NOT_OK","params":{"status":503}}))"
       "\n"},
      {"the retry is empty too",
       {4},
       {{.body = "{}"}, {.body = "{}"}},
       2,
       "[gallery] search failed: nature "
       R"(({"code":"GALLERY_SEARCH_NO_RESULTS","params":{"query":"nature landscape mountain"}}))"
       "\n"},
  };
  for (const auto& c : cases) {
    // Each case has its own server, draws and log, so the counts and lines belong to that case
    // alone.
    FakeImageSearch service;
    testing::ScriptedGalleryRandom draws(c.draws);
    std::ostringstream lines;
    for (const auto& reply : c.replies) service.queue_search(reply);
    const GalleryDownloadServices services{.api_base = service.url(),
                                           .sleep = [](auto) {},
                                           .random = draws,
                                           .log = lines,
                                           .local_access = LocalAccess::EveryHop};
    const auto reply = download_and_register_gallery_with(data.context(), {"nature"},
                                                          chosen.path().string(), services);
    ASSERT_FALSE(reply) << c.name;
    // The reply is the same for all three cases; only the log tells a refused search from an empty
    // one, and there the query holds the category's own search words.
    EXPECT_EQ(command_error_to_json(reply.error()),
              R"({"code":"GALLERY_SEARCH_NO_RESULTS","params":{"query":"all"}})");
    EXPECT_EQ(service.searches().size(), c.searches) << c.name;
    EXPECT_EQ(lines.str(), c.line) << c.name;
  }
  // Progress events belong to picture attempts, so a search without results sends none.
  EXPECT_TRUE(progress().empty());
  EXPECT_FALSE(fs::exists(root() / "nature")) << "no folder for a category without results";
}

// Offline no search gets any answer: the reply says the service cannot be
// reached, not that nothing was found; the causes go to the log.
TEST_F(GalleryDownload, WithoutAnAnswerToAnySearchTheServiceIsUnreachable) {
  // Each list holds one draw per category. The first starts both on page 1, the second on later
  // pages, and the reply must be the same either way.
  for (const std::deque<std::uint32_t>& draws :
       {std::deque<std::uint32_t>{1, 1}, std::deque<std::uint32_t>{7, 4}}) {
    testing::ScriptedGalleryRandom scripted(draws);
    std::ostringstream lines;
    const GalleryDownloadServices services{
        // A port nothing listens on: every connection is refused.
        .api_base = "http://127.0.0.1:1",
        .sleep = [](auto) {},
        .random = scripted,
        .log = lines};
    const auto reply = download_and_register_gallery_with(data.context(), {"nature", "space"},
                                                          chosen.path().string(), services);
    ASSERT_FALSE(reply) << draws.front();
    // The reply carries the bare code without the cause. It differs from the 503 case above, where
    // the service did answer and the run ends with "no results".
    EXPECT_EQ(command_error_to_json(reply.error()), R"({"code":"GALLERY_SEARCH_REQUEST_FAILED"})");
    // Each line carries the cause.
    EXPECT_NE(lines.str().find("[gallery] search failed: nature ({\"code\":\"GALLERY_SEARCH_"
                               "REQUEST_FAILED\",\"params\":{\"error\":\""),
              std::string::npos)
        << lines.str();
    // The failure for "nature" does not end the run: "space" is still tried and logged.
    EXPECT_NE(lines.str().find("[gallery] search failed: space"), std::string::npos) << lines.str();
  }
  EXPECT_TRUE(progress().empty());
  EXPECT_TRUE(group_ids().empty());
}

TEST_F(GalleryDownload, ACreditFileThatCannotBeWrittenIsLoggedAndThePicturesStay) {
  server.set_search(FakeImageSearch::results_for(pictures(1)));
  // A folder where the file belongs: refused even to root.
  fs::create_directories(root() / "nature" / "ATTRIBUTION.txt");
  // A missing credit file does not fail the run, and the folder is still registered as a group.
  ASSERT_TRUE(run({"nature"}));
  EXPECT_EQ(group_ids(), std::vector<std::string>{local_group_id((root() / "nature").string())});
  EXPECT_EQ(log.str().rfind("[gallery] attribution not written: nature (", 0), 0u) << log.str();
}

// A folder named with the emoji and the id is used when it already exists, so no second folder
// appears for the same category. The pictures inside are still named after the plain id, and the
// group id comes from the path of the emoji folder.
TEST_F(GalleryDownload, TheOlderEmojiFolderReceivesTheCategory) {
  const fs::path legacy = root() / "\U0001F3D4 nature";
  fs::create_directories(legacy);
  const json results = {{"results", {{{"url", picture(0)}}}}};
  server.set_search({.body = results.dump()});
  ASSERT_TRUE(run({"nature"}));
  EXPECT_FALSE(fs::exists(root() / "nature"));
  EXPECT_EQ(testing::file_names_in(legacy), saved_names("nature", 1));
  EXPECT_EQ(group_ids(), std::vector<std::string>{local_group_id(legacy.string())});
  // A record with neither creator, licence nor page is credited with the defaults.
  EXPECT_TRUE(
      testing::read_file(legacy / "ATTRIBUTION.txt")
          .ends_with("\n\nnature_001 \u2014 Unknown (license: cc0) \u2014 " + picture(0) + "\n"));
}

TEST_F(GalleryDownload, NothingToDoOrNoSignIn) {
  // An empty list and a list of unknown ids both succeed without doing anything. Ids are
  // case-sensitive, so "Nature" is unknown.
  for (const auto& ids :
       {std::vector<std::string>{}, std::vector<std::string>{"unknown", "Nature"}}) {
    const auto reply = run(ids);
    ASSERT_TRUE(reply) << command_error_to_json(reply.error());
  }
  // Not even the gallery folder is created when there is nothing to download.
  EXPECT_FALSE(fs::exists(root()));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(data.app.shell.events().empty());

  // The sign-in is required even for an empty list, which succeeded just before with the sign-in
  // in place.
  ASSERT_TRUE(data.app.credentials.remove(kCredentialService, kBackendUserIdAccount));
  const auto signed_out = run({});
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(command_error_to_json(signed_out.error()), R"({"code":"USER_NOT_SIGNED_IN"})");
}

TEST_F(GalleryDownload, TheCommandRepliesFromThePool) {
  Dispatcher dispatcher(data.context(), command_table());
  const auto call = [&](json args) {
    testing::ReplyLog replies;
    dispatcher.handle(CommandCall{"download_and_register_gallery", std::move(args), "main"},
                      replies.responder());
    // The command replies from another thread, so the test has to wait before it looks. An empty
    // list gives a blank Reply, which keeps front() from being called on nothing.
    const auto got = replies.wait_for(1);
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? testing::ReplyLog::Reply{} : got.front();
  };
  // An unknown id lets the command run through to a successful reply without any search being
  // made.
  const auto nothing =
      call({{"categoryIds", json::array({"unknown"})}, {"folderPath", chosen.path().string()}});
  ASSERT_TRUE(nothing.resolved) << nothing.text;
  EXPECT_EQ(json::parse(nothing.text)["groups"], json::array());

  ASSERT_TRUE(data.app.credentials.remove(kCredentialService, kBackendUserIdAccount));
  // "nature" is a real category, so the refusal comes from the missing sign-in and not from an
  // empty selection.
  const auto refused =
      call({{"categoryIds", json::array({"nature"})}, {"folderPath", chosen.path().string()}});
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.text, R"({"code":"USER_NOT_SIGNED_IN"})");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tovanel
