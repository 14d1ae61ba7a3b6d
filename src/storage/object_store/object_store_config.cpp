/*
 * Turns "name = value" text into the settings for object-store requests and adds the key pair from
 * the environment. The text is either the block scrambled at compile time and restored at run
 * time, or an override that read_object_store_override has read beforehand.
 * ObjectStoreConfigSource chooses between them on the first get() and stores the outcome;
 * ca_file() and download_options() go through get() too, so they may be called in any order.
 */
#include "storage/object_store/object_store_config.hpp"

#include <array>
#include <fstream>
#include <iterator>

#include "common/unicode_space.hpp"
#include "common/url.hpp"
#include "common/utf8_text.hpp"

namespace tovanel {
namespace {

// The block's bytes come from the build; they are scrambled while compiling,
// so the plain text never reaches the program image.
consteval std::size_t plain_block_size() {
  // The included bytes must end with a comma when there are any, because the closing 0 follows
  // them directly. That 0 also keeps the array valid for an empty block, and the size below leaves
  // it out.
  constexpr char plain[] = {
#include "object_store_block.inc"
      0};
  return sizeof plain - 1;
}

consteval std::array<std::uint8_t, plain_block_size()> scrambled_block() {
  constexpr char plain[] = {
#include "object_store_block.inc"
      0};
  std::array<std::uint8_t, plain_block_size()> out{};
  // out is one shorter than plain, so the closing 0 is not scrambled. The 23-byte key repeats:
  // byte 22 uses its last character and byte 23 its first again. unscramble_object_store_config
  // must keep the same indexing.
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(
        static_cast<std::uint8_t>(plain[i]) ^
        static_cast<std::uint8_t>(kObjectStoreKeyText[i % kObjectStoreKeyText.size()]));
  }
  return out;
}

constexpr auto kScrambledBlock = scrambled_block();

// Removes every such quote at either end, paired or not: ""a" becomes a, and text made only of
// quotes becomes empty.
std::string_view strip_all(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

// Returns the parser's own spelling of the address, not the input. A missing value and one the
// parser refuses both give none, so the caller decides whether that matters.
std::optional<std::string> absolute_url(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto parsed = ParsedUrl::parse(*value);
  if (!parsed) return std::nullopt;
  auto text = parsed->text();
  if (!text) return std::nullopt;
  return *text;
}

// A blank variable counts as unset, so a key is either absent or has visible text.
std::optional<std::string> env_value(const Environment& env, std::string_view name) {
  auto value = env.get(name);
  if (!value) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::string unscramble_object_store_config(std::span<const std::uint8_t> block,
                                           std::string_view key) {
  std::string bytes(block.size(), '\0');
  for (std::size_t i = 0; i < block.size(); ++i) {
    // The empty-key case copies the bytes and also avoids a division by zero in the index.
    bytes[i] = key.empty()
                   ? static_cast<char>(block[i])
                   : static_cast<char>(block[i] ^ static_cast<std::uint8_t>(key[i % key.size()]));
  }
  // Decoding waits for the whole buffer because one character can span several bytes.
  return utf8_lossy(bytes);
}

std::string scramble_object_store_config(std::string_view text, std::string_view key) {
  std::string out(text);
  // An empty key ends the loop before the modulo and leaves the text as it is. Exclusive-or undoes
  // itself: 'a' (0x61) with 't' (0x74) gives 0x15, and 0x15 with 0x74 gives 0x61 again.
  for (std::size_t i = 0; i < out.size() && !key.empty(); ++i) {
    out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) ^
                               static_cast<std::uint8_t>(key[i % key.size()]));
  }
  return out;
}

ObjectStoreValues parse_object_store_text(std::string_view text) {
  ObjectStoreValues values;
  std::size_t start = 0;
  // start can equal the size after a final newline; that last empty line is skipped. The line
  // without a newline sets start past the size, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits, so "A = b=c" gives the value b=c.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = trim_unicode_space(line.substr(0, equals));
    if (name.empty()) continue;
    std::string_view value = trim_unicode_space(line.substr(equals + 1));
    // Double quotes go first, so "'x'" becomes x but '"x"' keeps its double quotes. Blanks inside
    // the quotes survive here and are trimmed on lookup.
    value = strip_all(strip_all(value, '"'), '\'');
    // An empty value does not erase an earlier one: "A=1" followed by "A=" leaves 1.
    if (value.empty()) continue;
    values.insert_or_assign(std::string(name), std::string(value));
  }
  return values;
}

std::optional<std::string> object_store_config_value(const ObjectStoreValues& values,
                                                     std::string_view name) {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(found->second);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<ObjectStoreConfig> build_object_store_config(std::string_view text,
                                                           const Environment& env) {
  const ObjectStoreValues values = parse_object_store_text(text);
  // Bucket, endpoint and region are required, and the first one missing ends the build. A missing
  // access or secret key does not: the configuration is still returned with that member empty.
  auto bucket = object_store_config_value(values, "WASABI_BUCKET");
  if (!bucket) return std::nullopt;
  auto endpoint = absolute_url(object_store_config_value(values, "WASABI_ENDPOINT"));
  if (!endpoint) return std::nullopt;
  auto region = object_store_config_value(values, "WASABI_REGION");
  if (!region) return std::nullopt;
  return ObjectStoreConfig{
      .bucket = std::move(*bucket),
      .endpoint = std::move(*endpoint),
      .region = std::move(*region),
      .access_key = env_value(env, "WASABI_ACCESS_KEY"),
      .secret_key = env_value(env, "WASABI_SECRET_KEY"),
      .public_base_url = absolute_url(object_store_config_value(values, "WASABI_PUBLIC_BASE_URL")),
      .ca_file = std::nullopt,
  };
}

std::optional<ObjectStoreConfig> load_object_store_config(const Environment& env) {
  return build_object_store_config(
      unscramble_object_store_config(kScrambledBlock, kObjectStoreKeyText), env);
}

Result<std::optional<ObjectStoreOverride>, std::string> read_object_store_override(
    const Environment& env) {
  const auto file = env.get(kObjectStoreConfigVariable);
  // None here makes the source use the compiled-in block. An empty file is different: it gives an
  // override with empty text, which later builds to no configuration.
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string text;
  if (in.is_open())
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    return std::unexpected("cannot read the object-store configuration " + *file);
  }
  std::optional<std::filesystem::path> ca_file;
  if (const auto ca = env.get(kObjectStoreCaFileVariable)) ca_file = *ca;
  return ObjectStoreOverride{std::move(text), std::move(ca_file)};
}

ObjectStoreConfigSource::ObjectStoreConfigSource(std::optional<ObjectStoreConfig> fixed,
                                                 LocalAccess downloads)
    : config_(std::move(fixed)), downloads_(downloads) {
  // Spends the once flag, so the builder in get() does not run and the given answer stays, even
  // when it is none.
  std::call_once(once_, [] {});
}

const std::optional<ObjectStoreConfig>& ObjectStoreConfigSource::get() const {
  // Threads that arrive during the first call wait until config_ is written; afterwards it is only
  // read, so no further lock is needed. The environment is held by pointer and must live until
  // this has run.
  std::call_once(once_, [this] {
    if (!env_) return;
    if (!override_) {
      config_ = load_object_store_config(*env_);
      return;
    }
    // An override that gives no configuration does not fall back to the compiled-in block.
    config_ = build_object_store_config(override_->text, *env_);
    if (config_) config_->ca_file = override_->ca_file;
  });
  return config_;
}

std::optional<std::filesystem::path> ObjectStoreConfigSource::ca_file() const {
  const auto& config = get();
  return config ? config->ca_file : std::nullopt;
}

HttpClientOptions ObjectStoreConfigSource::download_options(std::chrono::milliseconds total_timeout,
                                                            std::size_t max_reply_bytes) const {
  HttpClientOptions options{.total_timeout = total_timeout,
                            .ca_file = ca_file(),
                            .local_access = downloads_,
                            .max_reply_bytes = max_reply_bytes};
  // Without a configuration the options still carry the time and size limits, but no configured
  // origins. An address that yields no origin is left out of the list.
  if (const auto& config = get()) {
    const auto configured = [&](const std::string& address) {
      if (auto origin = url_origin(address)) options.configured_origins.push_back(*origin);
    };
    configured(config->endpoint);
    if (config->public_base_url) configured(*config->public_base_url);
  }
  return options;
}

}  // namespace tovanel
