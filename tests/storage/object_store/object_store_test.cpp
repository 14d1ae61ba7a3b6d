// Object-store addresses, their signatures and the download into the group folders.
#include "storage/object_store/object_store.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/environment.hpp"
#include "fakes/connection_counter.hpp"
#include "fakes/fake_backend.hpp"
#include "fakes/fake_object_store.hpp"
#include "storage/object_store/object_downloads.hpp"
#include "storage/object_store/sigv4.hpp"
#include "support/data_dirs_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::FakeBackend;
using testing::FakeObjectStore;

sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

TEST(SigV4, MatchesThePublishedPresignedExample) {
  const PresignedQuery query = presign_sigv4(PresignInput{
      .canonical_uri = "/test.txt",
      .host = "examplebucket.s3.amazonaws.com",
      .access_key = "AKIAIOSFODNN7EXAMPLE",
      .secret_key = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
      .region = "us-east-1",
      .at = utc(2013, 5, 24, 0, 0, 0),
      .expires = seconds{86400},
  });
  EXPECT_EQ(query.signature, "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
  EXPECT_EQ(query.amz_date, "20130524T000000Z");
  EXPECT_EQ(query.credential, "AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request");
}

TEST(SigV4, HmacOfAKeyLongerThanOneBlock) {
  // RFC 4231, test case 6.
  const auto mac = hmac_sha256(std::string(131, '\xaa'),
                               "Test Using Larger Than Block-Size Key - Hash Key First");
  EXPECT_EQ(mac[0], 0x60);
  EXPECT_EQ(mac[1], 0xe4);
  EXPECT_EQ(mac[31], 0x54);
}

ObjectStoreConfig signed_config() {
  return ObjectStoreConfig{.bucket = "photos",
                           .endpoint = "https://s3.example.test:8443/",
                           .region = "ap-northeast-2",
                           .access_key = "AKIDEXAMPLE",
                           .secret_key = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                           .public_base_url = std::nullopt,
                           .ca_file = std::nullopt};
}

TEST(ObjectAddress, PresignedAddressSignsTheHostAsSent) {
  const FixedClock clock(utc(2025, 1, 2, 3, 4, 5));
  auto url = presign_object_url(signed_config(), "groups/g 1/p?9.jpg", clock);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(*url,
            "https://s3.example.test:8443/photos/groups/g%201/p%3F9.jpg?X-Amz-Algorithm=AWS4-HMAC-"
            "SHA256&X-Amz-Credential=AKIDEXAMPLE%2F20250102%2Fap-northeast-2%2Fs3%2Faws4_request&X-"
            "Amz-Date=20250102T030405Z&X-Amz-Expires=900&X-Amz-SignedHeaders=host&X-Amz-Signature="
            "c72a67f5598bc96de7eee797efc4a93e77d3fe21e4e98a36cc545b9a52ce424f");
}

TEST(ObjectAddress, ChoiceByKeyCredentialsAndPublicBase) {
  const FixedClock clock(utc(2025, 1, 2, 3, 4, 5));
  const ObjectStoreConfig plain{.bucket = "bucket",
                                .endpoint = "https://s3.example.test/",
                                .region = "r",
                                .access_key = std::nullopt,
                                .secret_key = std::nullopt,
                                .public_base_url = std::nullopt,
                                .ca_file = std::nullopt};
  struct Case {
    std::string name;
    ObjectStoreConfig config;
    std::optional<std::string_view> key;
    std::optional<std::string_view> remote;
    std::string url;
    std::optional<std::string> used_key;
  };
  ObjectStoreConfig one_credential = plain;
  one_credential.access_key = "AKID";
  ObjectStoreConfig root_base = plain;
  root_base.public_base_url = "https://cdn.example.test/?v=1";
  ObjectStoreConfig folder_base = plain;
  folder_base.public_base_url = "https://cdn.example.test/f/";
  const std::vector<Case> cases{
      {"one credential is unsigned", one_credential, "k.jpg", std::nullopt,
       "https://s3.example.test/bucket/k.jpg", "k.jpg"},
      {"public base of /", root_base, " k.jpg ", std::nullopt, "https://cdn.example.test/k.jpg?v=1",
       "k.jpg"},
      {"public base of /f/", folder_base, "a/b.jpg", std::nullopt,
       "https://cdn.example.test/f/a/b.jpg", "a/b.jpg"},
      {"odd key", plain, "/a%b c/#?.jpg", std::nullopt,
       "https://s3.example.test/bucket//a%25b%20c/%23%3F.jpg", "/a%b c/#?.jpg"},
      {"sub-delimiters", plain, "(1)!+@,;=$&'*.jpg", std::nullopt,
       "https://s3.example.test/bucket/%281%29%21%2B%40%2C%3B%3D%24%26%27%2A.jpg",
       "(1)!+@,;=$&'*.jpg"},
      {"blank key uses the remote address", plain, "  ", " https://x.test/c.png ",
       "https://x.test/c.png", std::nullopt},
      {"without a key pair the backend's presigned address", plain, "k.jpg",
       " https://s3.example.test/bucket/k.jpg?X-Amz-Date=1&X-Amz-Signature=ab ",
       "https://s3.example.test/bucket/k.jpg?X-Amz-Date=1&X-Amz-Signature=ab", std::nullopt},
      {"an unsigned remote address stays behind the key", root_base, "k.jpg",
       "https://x.test/k.jpg?Signature=ab", "https://cdn.example.test/k.jpg?v=1", "k.jpg"},
      {"with a key pair the program signs for itself", signed_config(), "k.jpg",
       "https://s3.example.test/bucket/k.jpg?X-Amz-Signature=ab",
       presign_object_url(signed_config(), "k.jpg", clock).value(), "k.jpg"},
  };
  for (const auto& c : cases) {
    auto address = choose_object_address(c.config, c.key, c.remote, clock);
    ASSERT_TRUE(address) << c.name << ": " << address.error();
    EXPECT_EQ(address->url, c.url) << c.name;
    EXPECT_EQ(address->object_key, c.used_key) << c.name;
  }
  auto neither = choose_object_address(plain, " ", std::nullopt, clock);
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error(), kObjectNoSource);
  ObjectStoreConfig file_endpoint = signed_config();
  file_endpoint.endpoint = "file:///x";
  auto no_host = choose_object_address(file_endpoint, "k", std::nullopt, clock);
  ASSERT_FALSE(no_host);
  EXPECT_EQ(no_host.error(), kObjectNoEndpointHost);
}

TEST(ObjectAddress, ExtensionFromContentType) {
  const std::vector<std::pair<std::string, std::string_view>> cases{
      {"image/png; charset=x", "png"},
      {"image/webp", "webp"},
      {"image/heic", "heic"},
      {"image/heif", "heic"},
      {"image/PNG", "jpg"},
      {"image/png\x7F", "jpg"},
      {"image/png\xC3\xA9", "jpg"},
      {"", "jpg"},
      {"image/jpeg", "jpg"},
  };
  for (const auto& [type, extension] : cases) {
    EXPECT_EQ(object_file_extension(type), extension) << type;
  }
}

class ObjectDownload : public testing::DataDirsAndClientTest {
 protected:
  ObjectStoreConfig config_for(const FakeObjectStore& store, bool with_credentials) const {
    ObjectStoreConfig config{.bucket = "photos",
                             .endpoint = store.url() + "/",
                             .region = "ap-northeast-2",
                             .access_key = std::nullopt,
                             .secret_key = std::nullopt,
                             .public_base_url = std::nullopt,
                             .ca_file = std::nullopt};
    if (with_credentials) {
      config.access_key = "AKIDEXAMPLE";
      config.secret_key = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    }
    return config;
  }

  Result<DownloadedObject, std::string> download(
      const ObjectStoreConfig& config, std::optional<std::string_view> key,
      std::optional<std::string_view> remote = std::nullopt) {
    return download_storage_object(config, *client_,
                                   ObjectDownloadRequest{.dirs = dirs_,
                                                         .user_id = "u1",
                                                         .group_id = "g1",
                                                         .folder_name = "originals",
                                                         .file_stem = "p/1",
                                                         .object_key = key,
                                                         .remote_url = remote},
                                   clock_);
  }

  fs::path originals() const { return dirs_.users / "u1" / "groups" / "g1" / "originals"; }

  FixedClock clock_{utc(2025, 1, 2, 3, 4, 5)};
};

FakeObjectStore::Credentials fake_credentials(sys_seconds now) {
  return {.access_key = "AKIDEXAMPLE",
          .secret_key = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
          .region = "ap-northeast-2",
          .now = now};
}

TEST_F(ObjectDownload, StoreAcceptsThePresignedAddressAndRefusesAnotherKey) {
  FakeObjectStore store("photos", fake_credentials(utc(2025, 1, 2, 3, 4, 5)));
  store.put("groups/g 1/p?9.jpg", {.body = "jpeg bytes", .content_type = "image/heic"});
  store.put("groups/other.jpg", {.body = "other"});
  const ObjectStoreConfig config = config_for(store, true);

  auto got = download(config, "groups/g 1/p?9.jpg");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->local_path, originals() / "p_1.heic");
  EXPECT_EQ(testing::read_file(got->local_path), "jpeg bytes");
  EXPECT_EQ(fs::status(got->local_path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(got->object_key, "groups/g 1/p?9.jpg");

  // The same signature on another object's path.
  auto signed_url = presign_object_url(config, "groups/g 1/p?9.jpg", clock_);
  ASSERT_TRUE(signed_url);
  std::string moved = *signed_url;
  moved.replace(moved.find("groups/g%201/p%3F9.jpg"), 22, "groups/other.jpg");
  auto refused = client_->get(moved);
  ASSERT_TRUE(refused) << refused.error().text;
  EXPECT_EQ(refused->status, 403);

  auto other_key = download(config, "groups/missing.jpg");
  ASSERT_FALSE(other_key);
  EXPECT_EQ(other_key.error(), std::string(kObjectNotOk) + "404");
}

TEST_F(ObjectDownload, FailuresKeepTheOldFileAndLeaveNoTemporaryFile) {
  FakeObjectStore store("photos");
  const std::string whole(200'000, 'x');
  store.put("cut.jpg", {.body = whole, .cut_off_after = std::size_t{1000}});
  store.put("empty.jpg", {.body = ""});
  store.put("gone.jpg", {.status = 500});
  const ObjectStoreConfig config = config_for(store, false);
  ASSERT_TRUE(user_data_dirs(dirs_, "u1", "g1"));
  testing::write_file(originals() / "p_1.jpg", "old picture");

  struct Case {
    std::string key;
    std::string_view message;
  };
  for (const Case& c : {Case{"cut.jpg", kObjectReadFailed}, Case{"empty.jpg", kObjectReadFailed},
                        Case{"gone.jpg", kObjectNotOk}}) {
    auto got = download(config, c.key);
    ASSERT_FALSE(got) << c.key;
    EXPECT_TRUE(got.error().starts_with(c.message)) << c.key << ": " << got.error();
    EXPECT_EQ(testing::read_file(originals() / "p_1.jpg"), "old picture") << c.key;
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(originals())) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{originals() / "p_1.jpg"}) << c.key;
  }
}

TEST_F(ObjectDownload, BodiesOverTheObjectLimitFailAsTheirRead) {
  FakeObjectStore store("photos");
  store.put("fits.jpg", {.body = std::string(kMaxObjectBytes, 'x')});
  store.put("over.jpg", {.body = std::string(kMaxObjectBytes + 1, 'x')});
  const ObjectStoreConfig config = config_for(store, false);
  client_.emplace(HttpClient::create({.total_timeout = std::chrono::seconds(120),
                                      .max_reply_bytes = kMaxObjectBytes})
                      .value());
  auto fits = download(config, "fits.jpg");
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fs::file_size(fits->local_path), kMaxObjectBytes);
  ASSERT_TRUE(fs::remove(fits->local_path));

  auto over = download(config, "over.jpg");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), std::string(kObjectReadFailed) + "the reply is larger than 64 MiB");
  EXPECT_TRUE(fs::is_empty(originals()));
}

TEST_F(ObjectDownload, RemoteAddressesFollowTheClientsRules) {
  FakeObjectStore store("photos");
  store.put("c.png", {.body = "png", .content_type = "image/png"});
  const ObjectStoreConfig config = config_for(store, false);

  auto fetched = download(config, std::nullopt, store.url() + "/photos/c.png");
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->local_path, originals() / "p_1.png");
  EXPECT_EQ(fetched->object_key, std::nullopt);

  for (const std::string remote :
       {"file:///etc/passwd", "http://example.test/c.png", "ftp://127.0.0.1/c.png"}) {
    auto refused = download(config, std::nullopt, remote);
    ASSERT_FALSE(refused) << remote;
    EXPECT_TRUE(refused.error().starts_with(kObjectRequestFailed)) << refused.error();
  }
  EXPECT_EQ(store.requests().size(), 1u);

  auto nothing = download(config, std::nullopt, "  ");
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), kObjectNoSource);
  EXPECT_EQ(store.requests().size(), 1u);
}

TEST_F(ObjectDownload, OutsideTestsNoAddressReachesThisMachineOverPlainHttp) {
  FakeObjectStore store("photos");
  store.put("c.png", {.body = "png", .content_type = "image/png"});
  FakeBackend tls(FakeBackend::Transport::SelfSignedTls);
  tls.set_reply("/to-store",
                {.status = 302, .headers = {{"Location", store.url() + "/photos/c.png"}}});
  testing::write_file(base_.path() / "ca.pem", tls.certificate_pem());
  // The rule of the program's own configuration source, the https server
  // standing for the store's configured host: plain http is in question here.
  const MapEnvironment env;
  const ObjectStoreConfigSource program(env);
  HttpClientOptions options = program.download_options(30s);
  options.ca_file = base_.path() / "ca.pem";
  options.configured_origins.push_back(url_origin(tls.url()).value());
  client_.emplace(HttpClient::create(options).value());
  const ObjectStoreConfig config = config_for(store, false);
  struct Case {
    const char* name;
    std::optional<std::string_view> key;
    std::optional<std::string> remote;
  };
  const std::vector<Case> cases{
      {"the store's own address", "c.png", std::nullopt},
      {"an address from the backend", std::nullopt, store.url() + "/photos/c.png"},
      {"a redirect from https", std::nullopt, tls.url() + "/to-store"},
  };
  for (const auto& c : cases) {
    const auto refused = download(config, c.key, c.remote);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_TRUE(refused.error().starts_with(kObjectRequestFailed)) << refused.error();
  }
  EXPECT_TRUE(store.requests().empty());
  EXPECT_EQ(tls.requests_to("/to-store").size(), 1u);
}

TEST_F(ObjectDownload, OnlyTheStoresOwnAddressMayBeOnThisMachine) {
  // The store an automation run configures on this machine, over https.
  FakeBackend tls_store(FakeBackend::Transport::SelfSignedTls);
  tls_store.set_reply("/photos/c.png", {.body = "png", .content_type = "image/png"});
  testing::write_file(base_.path() / "ca.pem", tls_store.certificate_pem());
  testing::ConnectionCounter local;
  const ObjectStoreConfig config{.bucket = "photos",
                                 .endpoint = tls_store.url() + "/",
                                 .region = "ap-northeast-2",
                                 .access_key = std::nullopt,
                                 .secret_key = std::nullopt,
                                 .public_base_url = std::nullopt,
                                 .ca_file = base_.path() / "ca.pem"};
  const ObjectStoreConfigSource program(config);
  client_.emplace(HttpClient::create(program.download_options(30s)).value());
  const std::string elsewhere = ":" + std::to_string(local.port()) + "/photos/c.png";
  struct Case {
    const char* name;
    std::optional<std::string_view> key;
    std::optional<std::string> remote;
    bool reached;
  };
  const std::vector<Case> cases{
      {"the store's own address", "c.png", std::nullopt, true},
      {"the backend's address in the store", std::nullopt, tls_store.url() + "/photos/c.png", true},
      {"a loopback address", std::nullopt, "https://127.0.0.1" + elsewhere, false},
      {"another spelling of it", std::nullopt, "https://[::ffff:7f00:1]" + elsewhere, false},
      {"a name of this machine", std::nullopt, "https://localhost" + elsewhere, false},
  };
  for (const auto& c : cases) {
    const auto got = download(config, c.key, c.remote);
    EXPECT_EQ(got.has_value(), c.reached) << c.name << (got ? "" : ": " + got.error());
  }
  EXPECT_EQ(tls_store.requests_to("/photos/c.png").size(), 2u);
  EXPECT_EQ(local.count(), 0);
}

TEST_F(ObjectDownload, ErrorTextsCarryNoSignatureOrSecret) {
  FakeObjectStore store("photos", fake_credentials(utc(2025, 1, 2, 3, 4, 5)));
  ObjectStoreConfig config = config_for(store, true);
  config.endpoint = "http://127.0.0.1:1/";  // nothing listens there
  auto got = download(config, "k.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().find("X-Amz"), std::string::npos) << got.error();
  EXPECT_EQ(got.error().find("AKIDEXAMPLE"), std::string::npos) << got.error();
}

TEST_F(ObjectDownload, SideBySideDownloadsEndAsSingleOnesDo) {
  FakeObjectStore store("photos", fake_credentials(utc(2025, 1, 2, 3, 4, 5)));
  store.put("a.png", {.body = "png bytes", .content_type = "image/png"});
  store.put("b.jpg", {.body = std::string(300'000, 'b')});
  store.put("cut.jpg", {.body = std::string(200'000, 'x'), .cut_off_after = std::size_t{1000}});
  store.put("empty.jpg", {.body = ""});
  store.put("gone.jpg", {.status = 500, .body = std::string(200'000, 'e')});
  const ObjectStoreConfig config = config_for(store, true);
  struct Case {
    std::optional<std::string> key;
    std::optional<std::string> remote;
    std::string stem;
  };
  const std::vector<Case> cases{
      {"a.png", std::nullopt, "s1"},
      {"b.jpg", std::nullopt, "s2"},
      {"cut.jpg", std::nullopt, "s3"},
      {"empty.jpg", std::nullopt, "s4"},
      {"gone.jpg", std::nullopt, "s5"},
      {"missing.jpg", std::nullopt, "s6"},
      {std::nullopt, "http://example.test/c.png", "s7"},
      {std::nullopt, std::nullopt, "s8"},
      // No usable key: the address, unsigned, which this store refuses.
      {" ", store.url() + "/photos/a.png", "s9"},
  };
  const auto request = [&](const Case& c) {
    return ObjectDownloadRequest{.dirs = dirs_,
                                 .user_id = "u1",
                                 .group_id = "g1",
                                 .folder_name = "originals",
                                 .file_stem = c.stem,
                                 .object_key = c.key,
                                 .remote_url = c.remote};
  };
  const auto listing = [&] {
    std::map<std::string, std::string> files;
    if (!fs::exists(originals())) return files;
    for (const auto& entry : fs::directory_iterator(originals())) {
      files[entry.path().filename().string()] = testing::read_file(entry.path());
    }
    return files;
  };

  std::vector<Result<DownloadedObject, std::string>> alone;
  for (const Case& c : cases)
    alone.push_back(download_storage_object(config, *client_, request(c), clock_));
  const auto files_alone = listing();
  fs::remove_all(originals());

  auto transfers = HttpTransfers::create({}, 3).value();
  ObjectDownloads downloads(config, transfers, clock_);
  std::map<ObjectDownloads::Ticket, std::size_t> index_of;
  std::map<std::size_t, Result<DownloadedObject, std::string>> together;
  const auto settle = [&] {
    for (auto& ended : downloads.wait(std::chrono::seconds(1))) {
      together.emplace(index_of.at(ended.ticket), std::move(ended.result));
    }
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto address = downloads.address_for(request(cases[i]));
    if (!address) {
      together.emplace(i, std::unexpected(address.error()));
      continue;
    }
    while (!downloads.has_room_for(*address)) settle();
    index_of[downloads.start(std::move(*address), request(cases[i]))] = i;
  }
  while (downloads.unfinished() > 0) settle();

  ASSERT_EQ(together.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& one = alone[i];
    const auto& many = together.at(i);
    ASSERT_EQ(many.has_value(), one.has_value()) << cases[i].stem;
    if (one) {
      EXPECT_EQ(many->local_path, one->local_path) << cases[i].stem;
      EXPECT_EQ(many->url, one->url) << cases[i].stem;
      EXPECT_EQ(many->object_key, one->object_key) << cases[i].stem;
    } else {
      EXPECT_EQ(many.error(), one.error()) << cases[i].stem;
    }
  }
  EXPECT_EQ(listing(), files_alone);
  EXPECT_EQ(files_alone, (std::map<std::string, std::string>{
                             {"s1.png", "png bytes"}, {"s2.jpg", std::string(300'000, 'b')}}));
  ASSERT_FALSE(alone[4]);
  EXPECT_EQ(alone[4].error(), std::string(kObjectNotOk) + "500");
  ASSERT_FALSE(alone[8]);
  EXPECT_EQ(alone[8].error(), std::string(kObjectNotOk) + "403");
}

}  // namespace
}  // namespace tovanel
