#pragma once
// A credential store in memory, with failures that tests switch on per account.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/result.hpp"
#include "platform/credential_store.hpp"

namespace tovanel::testing {

class MemoryCredentialStore final : public CredentialStore {
 public:
  Result<std::string, CredentialError> read(std::string_view service,
                                            std::string_view account) override;
  Result<void, CredentialError> write(std::string_view service, std::string_view account,
                                      std::string_view secret) override;
  Result<void, CredentialError> remove(std::string_view service, std::string_view account) override;

  // Every later operation of that kind on the account fails with `error`.
  void fail_reads(std::string_view account, CredentialError error);
  void fail_writes(std::string_view account, CredentialError error);
  void fail_removes(std::string_view account, CredentialError error);
  void clear_failures();

  // Direct access to the entries under the program's service name.
  std::optional<std::string> peek(std::string_view account) const;
  void put(std::string_view account, std::string secret);
  int write_count() const;

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;
  std::map<Key, std::string> entries_;
  std::map<std::string, CredentialError, std::less<>> read_failures_;
  std::map<std::string, CredentialError, std::less<>> write_failures_;
  std::map<std::string, CredentialError, std::less<>> remove_failures_;
  int writes_ = 0;
};

}  // namespace tovanel::testing
