#pragma once
// Where the service keeps its objects: bucket, endpoint, signing region and an
// optional public address, compiled in as a scrambled block; the access key
// pair comes from the installation's environment.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/environment.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"

namespace tovanel {

inline constexpr std::string_view kObjectStoreKeyText = "tovanel-store-key-2026!";
static_assert(kObjectStoreKeyText.size() == 23);

struct ObjectStoreConfig {
  std::string bucket;
  std::string endpoint;  // an absolute address, as the URL parser wrote it
  std::string region;
  std::optional<std::string> access_key;
  std::optional<std::string> secret_key;
  std::optional<std::string> public_base_url;
  // Trusted for the store's https addresses instead of the system's
  // authorities; only an automation run sets it.
  std::optional<std::filesystem::path> ca_file;
  friend bool operator==(const ObjectStoreConfig&, const ObjectStoreConfig&) = default;
};

using ObjectStoreValues = std::map<std::string, std::string, std::less<>>;

// Byte i exclusive-or key byte (i mod key length), read as UTF-8 with each
// invalid sequence replaced by U+FFFD.
std::string unscramble_object_store_config(std::span<const std::uint8_t> block,
                                           std::string_view key);
// The reverse, for building the block.
std::string scramble_object_store_config(std::string_view text, std::string_view key);

// "name = value" lines; "#" comments, blank lines and lines without a name or
// a value are skipped; surrounding quotes are dropped; a later name wins.
ObjectStoreValues parse_object_store_text(std::string_view text);

// Trimmed; none when missing or blank.
std::optional<std::string> object_store_config_value(const ObjectStoreValues& values,
                                                     std::string_view name);

// None without bucket, region or an absolute endpoint; an unparsable public
// address is dropped.
std::optional<ObjectStoreConfig> build_object_store_config(std::string_view text,
                                                           const Environment& env);

// The configuration from the block compiled into this program.
std::optional<ObjectStoreConfig> load_object_store_config(const Environment& env);

// Under --automation the end-to-end tests point the program at a store of
// their own: a configuration text in the compiled-in block's form, read from
// the file TOVANEL_OBJECT_STORE_CONFIG names, and the certificate authority
// of that store's https server, TOVANEL_OBJECT_STORE_CA_FILE.
inline constexpr std::string_view kObjectStoreConfigVariable = "TOVANEL_OBJECT_STORE_CONFIG";
inline constexpr std::string_view kObjectStoreCaFileVariable = "TOVANEL_OBJECT_STORE_CA_FILE";

struct ObjectStoreOverride {
  std::string text;
  std::optional<std::filesystem::path> ca_file;
};

// None when the variable is unset; an error when its file cannot be read.
Result<std::optional<ObjectStoreOverride>, std::string> read_object_store_override(
    const Environment& env);

// Builds the configuration on first use and keeps it, none included, for the
// rest of the run.
class ObjectStoreConfigSource {
 public:
  explicit ObjectStoreConfigSource(const Environment& env,
                                   std::optional<ObjectStoreOverride> override = std::nullopt)
      : env_(&env), override_(std::move(override)) {}
  // A fixed answer, for tests that point at a fake store; `downloads` lets
  // their downloads reach fake servers on this machine.
  explicit ObjectStoreConfigSource(std::optional<ObjectStoreConfig> fixed,
                                   LocalAccess downloads = LocalAccess::Never);

  const std::optional<ObjectStoreConfig>& get() const;
  // The configuration's ca_file, for the clients that download from the store.
  std::optional<std::filesystem::path> ca_file() const;
  // The options of the clients that download stored pictures. Their addresses
  // (presigned, or given by the backend's replies) are https, and off this
  // machine but for the store's own endpoint and public address, except in
  // tests.
  HttpClientOptions download_options(std::chrono::milliseconds total_timeout,
                                     std::size_t max_reply_bytes = kMaxReplyBytes) const;

 private:
  const Environment* env_ = nullptr;
  std::optional<ObjectStoreOverride> override_;
  mutable std::once_flag once_;
  mutable std::optional<ObjectStoreConfig> config_;
  LocalAccess downloads_ = LocalAccess::Never;
};

}  // namespace tovanel
