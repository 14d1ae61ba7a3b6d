#pragma once
// Secrets in one clear-text JSON file (mode 0600) in a folder of mode 0700, for
// machines without a keyring. Replaced whole by temp file and rename, under a lock
// file so that concurrent writers never lose each other's entries.
#include <filesystem>

#include "common/result.hpp"
#include "platform/credential_store.hpp"

namespace tovanel {

class FileCredentialStore final : public CredentialStore {
 public:
  explicit FileCredentialStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  Result<std::string, CredentialError> read(std::string_view service,
                                            std::string_view account) override;
  Result<void, CredentialError> write(std::string_view service, std::string_view account,
                                      std::string_view secret) override;
  Result<void, CredentialError> remove(std::string_view service, std::string_view account) override;

  std::filesystem::path file_path() const { return folder_ / "secrets.json"; }

 private:
  std::filesystem::path folder_;
};

}  // namespace tovanel
