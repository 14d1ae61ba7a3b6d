#pragma once
// Signatures in minisign's format, checked with libsodium. Only the prehashed
// form is accepted: Ed25519 over the BLAKE2b-512 hash of the file, so a package
// is hashed while it downloads and never has to be held in memory.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

#include "common/result.hpp"

namespace tovanel {

inline constexpr std::size_t kBlake2b512Bytes = 64;
using Blake2b512 = std::array<unsigned char, kBlake2b512Bytes>;
using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  MinisignKeyId key_id{};
  std::array<unsigned char, 64> signature{};         // over the file's BLAKE2b-512 hash
  std::string trusted_comment;                       // after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};  // over signature and comment
};

// Base64 text (standard alphabet, padded) to bytes; fails on anything else.
Result<std::string, std::string> decode_base64_strict(std::string_view text);

// `text` is a public-key file ("untrusted comment: ..." and the key line), or
// that whole file in base64, as the program keeps it.
Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// `text` is a signature file (four lines), or that whole file in base64.
// The legacy form that signs the file itself is refused.
Result<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// True when `signature` was made by `key` over a file whose hash is `hash`.
Result<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                          const MinisignSignature& signature,
                                          const Blake2b512& hash);

// Hashes a stream of bytes with BLAKE2b-512.
class Blake2bHasher {
 public:
  Blake2bHasher();
  void update(std::span<const char> bytes);
  Blake2b512 finish();

 private:
  crypto_generichash_blake2b_state state_{};
};

}  // namespace tovanel
