/*
 * Keeps secrets in a map keyed by service and account, beside one map of scripted errors for each
 * kind of operation. read, write and remove look for a scripted error first and touch the entries
 * only if there is none. The test-side methods reach the same state without passing through those
 * errors, and one mutex covers it all.
 */
#include "fakes/memory_credential_store.hpp"
#include "common/result.hpp"

namespace tovanel::testing {

Result<std::string, CredentialError> MemoryCredentialStore::read(std::string_view service,
                                                                 std::string_view account) {
  std::lock_guard lock(mutex_);
  // Failures go by account alone, whatever the service. An entry hidden by one is kept and can be
  // read again after clear_failures().
  if (auto failure = read_failures_.find(account); failure != read_failures_.end()) {
    return std::unexpected(failure->second);
  }
  auto entry = entries_.find(Key(service, account));
  if (entry == entries_.end()) return std::unexpected(CredentialError::not_found());
  return entry->second;
}

Result<void, CredentialError> MemoryCredentialStore::write(std::string_view service,
                                                           std::string_view account,
                                                           std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (auto failure = write_failures_.find(account); failure != write_failures_.end()) {
    return std::unexpected(failure->second);
  }
  // Overwrites an existing secret. Only writes that get this far are counted, so scripted failures
  // leave the count as it was.
  entries_[Key(service, account)] = std::string(secret);
  ++writes_;
  return {};
}

Result<void, CredentialError> MemoryCredentialStore::remove(std::string_view service,
                                                            std::string_view account) {
  std::lock_guard lock(mutex_);
  if (auto failure = remove_failures_.find(account); failure != remove_failures_.end()) {
    return std::unexpected(failure->second);
  }
  // The number of erased entries tells whether there was one, so removing the same account twice
  // gives not_found the second time.
  if (entries_.erase(Key(service, account)) == 0) {
    return std::unexpected(CredentialError::not_found());
  }
  return {};
}

void MemoryCredentialStore::fail_reads(std::string_view account, CredentialError error) {
  std::lock_guard lock(mutex_);
  // A second call for the same account replaces the earlier error.
  read_failures_.insert_or_assign(std::string(account), std::move(error));
}

void MemoryCredentialStore::fail_writes(std::string_view account, CredentialError error) {
  std::lock_guard lock(mutex_);
  write_failures_.insert_or_assign(std::string(account), std::move(error));
}

void MemoryCredentialStore::fail_removes(std::string_view account, CredentialError error) {
  std::lock_guard lock(mutex_);
  remove_failures_.insert_or_assign(std::string(account), std::move(error));
}

void MemoryCredentialStore::clear_failures() {
  // Lifts the failures of all three kinds; the entries and the write count stay.
  std::lock_guard lock(mutex_);
  read_failures_.clear();
  write_failures_.clear();
  remove_failures_.clear();
}

std::optional<std::string> MemoryCredentialStore::peek(std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto entry = entries_.find(Key(kCredentialService, account));
  if (entry == entries_.end()) return std::nullopt;
  return entry->second;
}

void MemoryCredentialStore::put(std::string_view account, std::string secret) {
  std::lock_guard lock(mutex_);
  // Bypasses scripted write failures and is not counted, so a test can prepare entries without
  // disturbing write_count().
  entries_[Key(kCredentialService, account)] = std::move(secret);
}

int MemoryCredentialStore::write_count() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace tovanel::testing
