/*
 * Reads minisign public keys and signatures and checks them with libsodium against a BLAKE2b-512
 * hash that is built up piece by piece. Both parsers take the plain text or the whole file in
 * base64, split it into lines and cut the decoded records at fixed offsets. Verification needs a
 * parsed key, a parsed signature and a finished hash; it checks the signature over the hash first,
 * then the one that covers the trusted comment. Until both have passed, the parsed comment is
 * unproven text.
 */
#include "update/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tovanel {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init returns 1 when the library is already initialised, so only a negative value is a
// failure.
bool sodium_ready() {
  // Safe to call from several threads; only the first call does work.
  return sodium_init() >= 0;
}

// The views point into `text`, whose owner must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the empty one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A whole file kept as base64 is recognised by not starting with the comment.
Result<std::string, std::string> file_text(std::string_view text) {
  // The prefix holds a space and a colon, which base64 never does, so the two forms cannot be
  // confused.
  if (text.starts_with(kUntrustedPrefix)) return std::string(text);
  return decode_base64_strict(text);
}

// Reads exactly N bytes whatever the length of `from`, so callers check the decoded length first.
template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

}  // namespace

Result<std::string, std::string> decode_base64_strict(std::string_view text) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
  // Room for each full group of four characters plus a remainder: 56 characters give 45 bytes, cut
  // to the 42 decoded ones below.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  const int failed =
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
  // Given an end pointer, libsodium can stop at a foreign character and still report success.
  // Comparing the end turns even a trailing newline into an error.
  if (failed != 0 || end != text.data() + text.size()) {
    return std::unexpected(std::string("malformed base64"));
  }
  bytes.resize(length);
  return bytes;
}

Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  auto file = file_text(text);
  if (!file) return std::unexpected("the public key is not base64: " + file.error());
  const auto lines = split_lines(*file);
  // The size test comes first because lines[0] and begin() + 2 need two lines. Empty lines after
  // the key are accepted, other text is not.
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix) ||
      std::any_of(lines.begin() + 2, lines.end(), [](auto line) { return !line.empty(); })) {
    return std::unexpected(std::string("the public key is not a minisign key file"));
  }
  auto bytes = decode_base64_strict(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42, hence the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed")) {
    return std::unexpected(std::string("the public key is not a minisign Ed25519 key"));
  }
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  auto file = file_text(text);
  if (!file) return std::unexpected("the signature is not base64: " + file.error());
  const auto lines = split_lines(*file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix) ||
      std::any_of(lines.begin() + 4, lines.end(), [](auto line) { return !line.empty(); })) {
    return std::unexpected(std::string("the signature is not a minisign signature file"));
  }
  auto signature_bytes = decode_base64_strict(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
  if (!signature_bytes || signature_bytes->size() != 74) {
    return std::unexpected(std::string("the signature line is malformed"));
  }
  if (signature_bytes->starts_with("Ed")) {
    return std::unexpected(std::string("the legacy signature form is not accepted"));
  }
  if (!signature_bytes->starts_with("ED")) {
    return std::unexpected(std::string("the signature's algorithm is unknown"));
  }
  auto global_bytes = decode_base64_strict(lines[3]);
  if (!global_bytes || global_bytes->size() != 64) {
    return std::unexpected(std::string("the global signature is malformed"));
  }
  MinisignSignature signature;
  copy_bytes(signature.key_id, std::string_view(*signature_bytes).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*signature_bytes).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(signature.global_signature, *global_bytes);
  return signature;
}

Result<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                          const MinisignSignature& signature,
                                          const Blake2b512& hash) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
  // The id only gives a clearer message for a wrong key; the signature checks below are what
  // decide.
  if (signature.key_id != key.key_id) {
    return std::unexpected(std::string("the package was signed with another key"));
  }
  if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string("the package's signature does not match"));
  }
  // The signed message is the 64 raw signature bytes followed by the comment, so a 20-byte comment
  // gives 84 bytes. The explicit length keeps zero bytes in the signature.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()),
                     signature.signature.size());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("the trusted comment's signature does not match"));
  }
  return {};
}

Blake2bHasher::Blake2bHasher() {
  (void)sodium_ready();
  // No key is used. The output length goes into the initial state, so it must match the size
  // finish() asks for.
  crypto_generichash_blake2b_init(&state_, nullptr, 0, kBlake2b512Bytes);
}

void Blake2bHasher::update(std::span<const char> bytes) {
  crypto_generichash_blake2b_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size());
}

// Ends the state, which can be neither continued nor finished again; each file needs its own
// hasher.
Blake2b512 Blake2bHasher::finish() {
  Blake2b512 hash{};
  crypto_generichash_blake2b_final(&state_, hash.data(), hash.size());
  return hash;
}

}  // namespace tovanel
