#pragma once
// Secrets kept by service and account name: the database passphrase and the
// stored sign-in. The desktop keyring in normal use; a clear-text file store on
// request; an in-memory fake in tests.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/environment.hpp"
#include "common/result.hpp"

namespace tovanel {

inline constexpr std::string_view kCredentialService = "com.tovanel.desktop";

enum class CredentialErrorKind {
  NotFound,  // the store answered and holds no such entry
  NoAccess,  // no session bus, a locked keyring, a dismissed prompt
  Failure,   // the store answered with an error
  BadData,   // the stored secret is not UTF-8 text
};

struct CredentialError {
  CredentialErrorKind kind;
  std::string message;

  static CredentialError not_found();
  static CredentialError no_access(std::string_view detail);
  static CredentialError failure(std::string_view detail);
  static CredentialError bad_data();
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual Result<std::string, CredentialError> read(std::string_view service,
                                                    std::string_view account) = 0;
  // Creates the entry or replaces its secret.
  virtual Result<void, CredentialError> write(std::string_view service, std::string_view account,
                                              std::string_view secret) = 0;
  // NotFound when there was nothing to delete.
  virtual Result<void, CredentialError> remove(std::string_view service,
                                               std::string_view account) = 0;
};

// The keyring, unless TOVANEL_CREDENTIAL_STORE=file asks for the file store in
// `app_folder`/credentials (the application folder lies outside the data root,
// so a reset of the data keeps it).
std::unique_ptr<CredentialStore> make_credential_store(const Environment& env,
                                                       const std::filesystem::path& app_folder);

}  // namespace tovanel
