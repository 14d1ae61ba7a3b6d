/*
 * Returns the page key for a passphrase and file salt, from the list in memory when the pair is
 * known and through PBKDF2 otherwise. One mutex guards the list and the derivation count, and
 * stored keys are overwritten before the list goes away.
 */
#include "storage/db/key_cache.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "common/sha256.hpp"

namespace tovanel {

namespace {

constexpr std::size_t kMaxEntries = 8;

}  // namespace

DerivedKeyCache::~DerivedKeyCache() {
  if (!entries_.empty()) OPENSSL_cleanse(entries_.data(), entries_.size() * sizeof(Entry));
}

Result<DbKey, std::string> DerivedKeyCache::key_for(std::string_view passphrase,
                                                    const DbSalt& salt) {
  const Sha256Digest digest = sha256(passphrase);
  // Held while deriving: a second opener waits for the key instead of deriving it again.
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry.passphrase_digest == digest && entry.salt == salt) return entry.key;
  }
  Entry entry{digest, salt, {}};
  if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                        static_cast<int>(salt.size()), kDbKdfIterations, EVP_sha512(),
                        static_cast<int>(entry.key.size()), entry.key.data()) != 1) {
    return std::unexpected(std::string("key derivation failed"));
  }
  ++derivations_;
  // A hit does not reorder the list, so the front entry is the one derived longest ago: a ninth
  // pair pushes it out, and its key costs a full derivation when asked for again.
  if (entries_.size() >= kMaxEntries) {
    OPENSSL_cleanse(entries_.data(), sizeof(Entry));
    entries_.erase(entries_.begin());
  }
  entries_.push_back(entry);
  const DbKey key = entry.key;
  OPENSSL_cleanse(&entry, sizeof(entry));
  return key;
}

std::size_t DerivedKeyCache::derivations() const {
  std::lock_guard lock(mutex_);
  return derivations_;
}

}  // namespace tovanel
