#pragma once
// Page keys derived from the passphrase, kept in memory so that each open of the
// database does not pay for the key derivation again. Keyed by the passphrase
// (as its SHA-256 digest) and the file's salt: a changed passphrase or a
// replaced file misses and derives anew.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace tovanel {

// The codec's defaults: a 16-byte salt at the start of the file, a 256-bit key
// from PBKDF2-HMAC-SHA512 with 256,000 iterations.
inline constexpr std::size_t kDbSaltSize = 16;
inline constexpr std::size_t kDbKeySize = 32;
inline constexpr int kDbKdfIterations = 256000;

using DbSalt = std::array<std::uint8_t, kDbSaltSize>;
using DbKey = std::array<std::uint8_t, kDbKeySize>;

class DerivedKeyCache {
 public:
  DerivedKeyCache() = default;
  DerivedKeyCache(const DerivedKeyCache&) = delete;
  DerivedKeyCache& operator=(const DerivedKeyCache&) = delete;
  ~DerivedKeyCache();

  Result<DbKey, std::string> key_for(std::string_view passphrase, const DbSalt& salt);
  // How many keys were derived rather than found.
  std::size_t derivations() const;

 private:
  struct Entry {
    std::array<std::uint8_t, 32> passphrase_digest;
    DbSalt salt;
    DbKey key;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::size_t derivations_ = 0;
};

}  // namespace tovanel
