// The object-store configuration text, its scrambling and the credentials.
#include "storage/object_store/object_store_config.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

TEST(ObjectStoreConfigText, ParserTable) {
  struct Case {
    std::string name;
    std::string text;
    ObjectStoreValues values;
  };
  const std::vector<Case> cases{
      {"comment with equals", "# A=1\nB=2", {{"B", "2"}}},
      {"quotes removed", "A=\"x\"\nB='y'\nC=\"'z'\"", {{"A", "x"}, {"B", "y"}, {"C", "z"}}},
      {"empty name, empty value, no equals", "=1\nA=\nB\nC = ''", {}},
      {"last one wins", "A=1\nA=2", {{"A", "2"}}},
      {"CR LF", "A = 1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"equals in the value", "A=b=c", {{"A", "b=c"}}},
      {"blanks around", "  \u3000A\t=  v w \u00A0\n", {{"A", "v w"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_object_store_text(c.text), c.values) << c.name;
  }
}

TEST(ObjectStoreConfigText, UnscramblingRoundTrip) {
  const std::string text = "WASABI_BUCKET=b\nWASABI_REGION=r\n사진";
  const std::string block = scramble_object_store_config(text, kObjectStoreKeyText);
  EXPECT_NE(block, text);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(block.data()),
                                            block.size());
  EXPECT_EQ(unscramble_object_store_config(bytes, kObjectStoreKeyText), text);
  // Byte i pairs with key byte i mod 23.
  const std::uint8_t one[24] = {};
  const std::string keyed = unscramble_object_store_config(one, kObjectStoreKeyText);
  EXPECT_EQ(keyed.substr(0, 23), kObjectStoreKeyText);
  EXPECT_EQ(keyed[23], kObjectStoreKeyText[0]);
  const std::uint8_t invalid[1] = {static_cast<std::uint8_t>(0xFF ^ 't')};
  EXPECT_EQ(unscramble_object_store_config(invalid, kObjectStoreKeyText), "\xEF\xBF\xBD");
}

TEST(ObjectStoreConfigText, BuildNeedsBucketEndpointAndRegion) {
  const std::string full =
      "WASABI_BUCKET=b\nWASABI_ENDPOINT=https://s3.example.test\nWASABI_REGION=r\n";
  MapEnvironment env({{"WASABI_ACCESS_KEY", " AK "}, {"WASABI_SECRET_KEY", "  "}});
  auto config = build_object_store_config(full + "WASABI_PUBLIC_BASE_URL=not a url\n", env);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->bucket, "b");
  EXPECT_EQ(config->endpoint, "https://s3.example.test/");
  EXPECT_EQ(config->region, "r");
  EXPECT_EQ(config->access_key, "AK");
  EXPECT_EQ(config->secret_key, std::nullopt);
  EXPECT_EQ(config->public_base_url, std::nullopt);
  // Credentials never come from the compiled-in text.
  auto no_env = build_object_store_config(full + "WASABI_ACCESS_KEY=x\n", MapEnvironment{});
  ASSERT_TRUE(no_env);
  EXPECT_EQ(no_env->access_key, std::nullopt);

  for (const std::string broken : {"WASABI_ENDPOINT=https://s3.example.test\nWASABI_REGION=r",
                                   "WASABI_BUCKET=b\nWASABI_REGION=r",
                                   "WASABI_BUCKET=b\nWASABI_ENDPOINT=s3.example.test\n"
                                   "WASABI_REGION=r",
                                   "WASABI_BUCKET=b\nWASABI_ENDPOINT=https://s3.example.test"}) {
    EXPECT_EQ(build_object_store_config(broken, env), std::nullopt) << broken;
  }
}

TEST(ObjectStoreConfigSource, EmptyBlockGivesNoneOnceForAllThreads) {
  MapEnvironment env({{"WASABI_ACCESS_KEY", "AK"}, {"WASABI_SECRET_KEY", "SK"}});
  ObjectStoreConfigSource source(env);
  std::vector<std::thread> readers;
  std::vector<const std::optional<ObjectStoreConfig>*> seen(4);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    readers.emplace_back([&, i] { seen[i] = &source.get(); });
  }
  for (auto& reader : readers) reader.join();
  for (const auto* one : seen) EXPECT_EQ(one, seen[0]);
  EXPECT_EQ(*seen[0], std::nullopt);

  const ObjectStoreConfig fixed{.bucket = "b",
                                .endpoint = "http://127.0.0.1:1/",
                                .region = "r",
                                .access_key = std::nullopt,
                                .secret_key = std::nullopt,
                                .public_base_url = std::nullopt,
                                .ca_file = std::nullopt};
  ObjectStoreConfigSource handed(fixed);
  EXPECT_EQ(handed.get(), fixed);
}

TEST(ObjectStoreConfigSource, AnOverrideFileReplacesTheBlockWithItsAuthority) {
  testing::TempDir dir;
  const auto file = dir.path() / "store.conf";
  testing::write_file(file,
                      "WASABI_BUCKET=e2e\nWASABI_ENDPOINT=https://127.0.0.1:4443\n"
                      "WASABI_REGION=test-1\n");
  MapEnvironment env({{std::string(kObjectStoreConfigVariable), file.string()},
                      {std::string(kObjectStoreCaFileVariable), "/tmp/ca.pem"}});
  auto read = read_object_store_override(env);
  ASSERT_TRUE(read && *read) << (read ? "" : read.error());
  ObjectStoreConfigSource source(env, std::move(*read));
  ASSERT_TRUE(source.get());
  EXPECT_EQ(source.get()->bucket, "e2e");
  EXPECT_EQ(source.get()->endpoint, "https://127.0.0.1:4443/");
  EXPECT_EQ(source.ca_file(), std::filesystem::path("/tmp/ca.pem"));

  // Without the variable nothing is overridden; a file that cannot be read stops.
  EXPECT_EQ(read_object_store_override(MapEnvironment{}), std::nullopt);
  const MapEnvironment missing(std::map<std::string, std::string, std::less<>>{
      {std::string(kObjectStoreConfigVariable), (dir.path() / "absent.conf").string()}});
  EXPECT_FALSE(read_object_store_override(missing));
  // The compiled-in block (empty in test builds) never brings an authority.
  EXPECT_EQ(ObjectStoreConfigSource(env).ca_file(), std::nullopt);
}

}  // namespace
}  // namespace tovanel
