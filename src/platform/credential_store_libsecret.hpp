#pragma once
// The desktop keyring through the Secret Service (libsecret). Items carry the
// attributes service and account.
#include "common/result.hpp"
#include "platform/credential_store.hpp"

namespace tovanel {

class LibsecretCredentialStore final : public CredentialStore {
 public:
  Result<std::string, CredentialError> read(std::string_view service,
                                            std::string_view account) override;
  Result<void, CredentialError> write(std::string_view service, std::string_view account,
                                      std::string_view secret) override;
  Result<void, CredentialError> remove(std::string_view service, std::string_view account) override;
};

}  // namespace tovanel
