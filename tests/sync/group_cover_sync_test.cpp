// Fetching missing group covers and the trail they leave in the cover log.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fakes/fake_object_store.hpp"
#include "storage/object_store/object_store.hpp"
#include "support/data_dirs_fixture.hpp"
#include "support/temp_dir.hpp"
#include "sync/group_covers.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::FakeObjectStore;

// Runs sync_group_covers against a fake object store and checks the lines in group_cover_sync.log,
// the local_cover_path left in the groups and the files on disk. SetUp fills the store with two
// covers; a test then builds its groups with group(), passes them through one sync and reads the
// log back, through log_messages() when time stamps do not matter. Passing a configuration lets
// the sync fetch by object key, while std::nullopt leaves it only cover_url. The sync changes the
// groups in place, so they are checked after the call.
class GroupCoverSync : public testing::DataDirsAndClientTest {
 protected:
  void SetUp() override {
    DataDirsAndClientTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the lines below would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    store_.put("covers/g1.png", {.body = "png cover", .content_type = "image/png"});
    // The store's bucket is "photos", so direct_url() reaches this object as a plain address, with
    // the bucket as the first path segment.
    store_.put("direct.webp", {.body = "webp cover", .content_type = "image/webp"});
  }

  ObjectStoreConfig config() const {
    // Both keys are absent, which is why the log shows has_access_key=false and
    // has_secret_key=false. The slash at the end of the endpoint is kept in the logged line too.
    return ObjectStoreConfig{.bucket = "photos",
                             .endpoint = store_.url() + "/",
                             .region = "r",
                             .access_key = std::nullopt,
                             .secret_key = std::nullopt,
                             .public_base_url = std::nullopt,
                             .ca_file = std::nullopt};
  }

  // The log's messages without their time stamps.
  std::vector<std::string> log_messages() const {
    std::vector<std::string> messages;
    std::istringstream lines(testing::read_file(dirs_.logs / "group_cover_sync.log"));
    for (std::string line; std::getline(lines, line);) {
      // Cuts at the first "] ", so "[stamp] group_id=g0 ..." becomes "group_id=g0 ...", and a
      // later "] " inside the message survives.
      messages.push_back(line.substr(line.find("] ") + 2));
    }
    return messages;
  }

  // The user is fixed to "u1" and must match the user id that the tests hand to sync_group_covers.
  fs::path covers(std::string_view group) const {
    return dirs_.users / "u1" / "groups" / std::string(group) / "covers";
  }

  std::string direct_url() const { return store_.url() + "/photos/direct.webp"; }

  FakeObjectStore store_{"photos"};
  FixedClock clock_{std::chrono::system_clock::time_point{}};
};

// Key and address are both optional strings, so swapping them still compiles; the key comes first.
// An empty string is not the same as std::nullopt here: it is logged as a present key.
GroupSummary group(std::string id, std::optional<std::string> key, std::optional<std::string> url,
                   std::optional<std::string> local = std::nullopt) {
  GroupSummary g;
  g.group_id = std::move(id);
  g.cover_object_key = std::move(key);
  g.cover_url = std::move(url);
  g.local_cover_path = std::move(local);
  return g;
}

TEST_F(GroupCoverSync, LogSequences) {
  const std::string endpoint = store_.url() + "/";
  const std::string config_line = "wasabi_config endpoint=" + endpoint +
                                  " region=r bucket=photos public_base_url= has_access_key=false "
                                  "has_secret_key=false";
  // This file has to exist before the sync, because g0 counts as already present only when its
  // path leads to a file. The gone.jpg that g1 names is never written, so g1 is fetched again.
  testing::write_file(base_.path() / "kept.jpg", "kept");
  const std::string kept = (base_.path() / "kept.jpg").string();
  const std::string png = (covers("g1") / "cover.png").string();
  const std::string webp = (covers("g2") / "cover.webp").string();
  // One group for each way through the sync: g0 has its file, g1 has a stale path and a good key,
  // g2 has a blank key and falls back to its address, g3 has neither source, and g4 has an empty
  // key, which is logged as present but gives no source.
  std::vector<GroupSummary> groups{
      group("g0", "covers/g1.png", std::nullopt, kept),
      group("g1", "covers/g1.png", std::nullopt, (base_.path() / "gone.jpg").string()),
      group("g2", " ", direct_url()),
      group("g3", std::nullopt, std::nullopt),
      group("g4", "", std::nullopt),
  };
  sync_group_covers(config(), *client_, dirs_, "u1", groups, clock_);
  const std::vector<std::string> expected{
      config_line,
      "group_id=g0 cover_status=already_present local_cover_path=" + kept,
      "group_id=g1 cover_status=attempt cover_url_present=false cover_object_key_present=true",
      "group_id=g1 cover_status=downloaded local_cover_path=" + png,
      "group_id=g2 cover_status=attempt cover_url_present=true cover_object_key_present=true",
      "group_id=g2 cover_status=downloaded local_cover_path=" + webp,
      "group_id=g3 cover_status=attempt cover_url_present=false cover_object_key_present=false",
      "group_id=g3 cover_status=wasabi_download_failed error=" + std::string(kObjectNoSource),
      "group_id=g3 cover_status=no_download_source",
      "group_id=g4 cover_status=attempt cover_url_present=false cover_object_key_present=true",
      "group_id=g4 cover_status=wasabi_download_failed error=" + std::string(kObjectNoSource),
      "group_id=g4 cover_status=no_download_source",
  };
  // Comparing the whole list also fixes the order and rules out extra lines: one for the
  // configuration, then 1 + 2 + 2 + 3 + 3 for the five groups, 12 in all.
  EXPECT_EQ(log_messages(), expected);
  EXPECT_EQ(groups[0].local_cover_path, kept);
  EXPECT_EQ(groups[1].local_cover_path, png);
  EXPECT_EQ(testing::read_file(png), "png cover");
  EXPECT_EQ(groups[2].local_cover_path, webp);
  EXPECT_EQ(groups[3].local_cover_path, std::nullopt);
}

TEST_F(GroupCoverSync, WithoutConfigurationTheCoverComesDirectly) {
  const std::string earlier = (base_.path() / "gone.jpg").string();
  // The key "k" of g1 cannot be used without a configuration, so its address serves instead. The
  // address of g2 names an object that was never stored, and g3 uses a file: address, which must
  // not yield a cover.
  std::vector<GroupSummary> groups{
      group("g1", "k", direct_url()),
      group("g2", std::nullopt, store_.url() + "/photos/missing.jpg", earlier),
      group("g3", std::nullopt, "file:///etc/hostname"),
  };
  sync_group_covers(std::nullopt, *client_, dirs_, "u1", groups, clock_);
  const std::string webp = (covers("g1") / "cover.webp").string();
  const auto messages = log_messages();
  // One configuration line, four for g1 and three each for g2 and g3 make 1 + 4 + 3 + 3 = 11, so
  // the groups' last lines sit at 4, 7 and 10. It must be an ASSERT, since a shorter list would be
  // indexed past its end.
  ASSERT_EQ(messages.size(), 11u);
  EXPECT_EQ(messages[0], "wasabi_config missing");
  EXPECT_EQ(messages[2], "group_id=g1 cover_status=wasabi_config_missing");
  EXPECT_EQ(
      messages[3],
      "group_id=g1 cover_status=response_saved content_type=image/webp local_cover_path=" + webp);
  EXPECT_EQ(messages[4], "group_id=g1 cover_status=direct_downloaded local_cover_path=" + webp);
  EXPECT_EQ(messages[7],
            "group_id=g2 cover_status=direct_download_failed "
            "error={\"code\":\"AUTH_GROUP_COVER_DOWNLOAD_NOT_OK\",\"params\":{\"status\":404}}");
  // Only the start is compared, up to the error code. The code differs from the 404 case above,
  // where the server did answer.
  EXPECT_TRUE(
      messages[10].starts_with("group_id=g3 cover_status=direct_download_failed "
                               "error={\"code\":\"AUTH_GROUP_COVER_DOWNLOAD_FAILED\""))
      << messages[10];
  EXPECT_EQ(groups[0].local_cover_path, webp);
  // A failed download leaves the earlier path as it was, even though no file is there.
  EXPECT_EQ(groups[1].local_cover_path, earlier);
  EXPECT_EQ(groups[2].local_cover_path, std::nullopt);
}

TEST_F(GroupCoverSync, ACutOffDirectCoverFailsAsItsReadAndKeepsTheOldFile) {
  // The transfer breaks off after 500 of 100,000 bytes, so the request itself succeeds and the
  // failure comes while the body is read. That is why the code expected below is the READ_FAILED
  // one.
  store_.put("cut.jpg", {.body = std::string(100'000, 'c'), .cut_off_after = std::size_t{500}});
  ASSERT_TRUE(user_data_dirs(dirs_, "u1", "g1"));
  const fs::path old_cover = covers("g1") / "cover.jpg";
  testing::write_file(old_cover, "old cover");
  std::vector<GroupSummary> groups{group("g1", std::nullopt, store_.url() + "/photos/cut.jpg")};
  sync_group_covers(std::nullopt, *client_, dirs_, "u1", groups, clock_);
  const auto messages = log_messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(
      messages.back().starts_with("group_id=g1 cover_status=direct_download_failed "
                                  "error={\"code\":\"AUTH_GROUP_COVER_READ_FAILED\""))
      << messages.back();
  EXPECT_EQ(testing::read_file(old_cover), "old cover");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(covers("g1"))) left.push_back(entry.path());
  // The old cover must be the only entry, so a partial or temporary file left behind by the failed
  // download would show up here. With a single entry expected, the unspecified order of the
  // directory listing does not matter.
  EXPECT_EQ(left, std::vector<fs::path>{old_cover});
}

TEST_F(GroupCoverSync, CredentialsNeverReachTheLog) {
  ObjectStoreConfig signed_config = config();
  signed_config.access_key = "AKID-SECRET-ID";
  signed_config.secret_key = "VERY-SECRET-KEY";
  // This key was never put in the store, so the lines of a failed fetch are searched for secrets
  // as well.
  std::vector<GroupSummary> groups{group("g1", "covers/none.png", std::nullopt)};
  sync_group_covers(signed_config, *client_, dirs_, "u1", groups, clock_);
  const std::string log = testing::read_file(dirs_.logs / "group_cover_sync.log");
  // Proves that the credentials did reach the sync; without this, the searches below would also
  // pass on a log written without any keys.
  EXPECT_NE(log.find("has_access_key=true has_secret_key=true"), std::string::npos);
  // X-Amz-Signature is the query parameter that carries the signature in a presigned S3 address,
  // so finding it would mean such an address was logged.
  for (const char* secret : {"AKID-SECRET-ID", "VERY-SECRET-KEY", "X-Amz-Signature"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace tovanel
