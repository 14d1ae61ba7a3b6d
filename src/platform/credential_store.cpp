/*
 * Builds the credential errors with their fixed message prefixes and picks the store
 * implementation from the environment. Callers can branch on the error kind and show the message,
 * which carries the store's own detail for access errors and failures.
 */
#include "platform/credential_store.hpp"

#include "platform/credential_store_file.hpp"
#include "platform/credential_store_libsecret.hpp"

namespace tovanel {

CredentialError CredentialError::not_found() {
  return {CredentialErrorKind::NotFound, "No matching entry found in secure storage"};
}

CredentialError CredentialError::no_access(std::string_view detail) {
  return {CredentialErrorKind::NoAccess,
          "Couldn't access platform secure storage: " + std::string(detail)};
}

CredentialError CredentialError::failure(std::string_view detail) {
  return {CredentialErrorKind::Failure, "Platform secure storage failure: " + std::string(detail)};
}

CredentialError CredentialError::bad_data() {
  return {CredentialErrorKind::BadData, "Data is not UTF-8 encoded"};
}

std::unique_ptr<CredentialStore> make_credential_store(const Environment& env,
                                                       const std::filesystem::path& app_folder) {
  // The match is exact: an unset variable or any other value, such as "FILE", selects the keyring.
  if (env.get("TOVANEL_CREDENTIAL_STORE") == "file") {
    return std::make_unique<FileCredentialStore>(app_folder / "credentials");
  }
  return std::make_unique<LibsecretCredentialStore>();
}

}  // namespace tovanel
