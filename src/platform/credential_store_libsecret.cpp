/*
 * Maps the credential operations onto libsecret's blocking calls, with service and account as
 * lookup attributes. Each operation copies its string views into terminated strings, makes the
 * call, and translates a GError into a credential error before looking at the result. Reading
 * searches for the item itself instead of using the simple password lookup, so it can tell a
 * locked item from a missing one and check the bytes it gets.
 */
#include "platform/credential_store_libsecret.hpp"

#include <libsecret/secret.h>

#include <string>

#include "common/json_text.hpp"

namespace tovanel {

namespace {

// The schema is a function-local static: built once on first use, with an address that stays valid
// for every later call.
const SecretSchema* credential_schema() {
  // Matched by attributes only, so entries written by other tools under the same
  // attributes are found too.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "com.tovanel.desktop.Credential";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The null name ends the attribute list.
    s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// Owns the GError a libsecret call may fill in and frees it on every return path, so from_gerror
// has to copy the message.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error != nullptr) g_error_free(error);
  }
};

// A store we cannot reach, or one that refuses us (locked, prompt dismissed), is
// no access; anything the store itself reports is a failure.
CredentialError from_gerror(const GError* error) {
  const std::string detail = error->message != nullptr ? error->message : "unknown error";
  if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) {
    return CredentialError::no_access(detail);
  }
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
    return CredentialError::no_access(detail);
  }
  // An object that the service no longer knows is treated like an entry that was never there.
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
    return CredentialError::not_found();
  }
  return CredentialError::failure(detail);
}

}  // namespace

Result<std::string, CredentialError> LibsecretCredentialStore::read(std::string_view service,
                                                                    std::string_view account) {
  // A string_view need not end in a zero byte, and the C functions need one.
  const std::string service_text(service);
  const std::string account_text(account);
  GHashTable* attributes =
      secret_attributes_build(credential_schema(), "service", service_text.c_str(), "account",
                              account_text.c_str(), nullptr);
  ErrorHolder error;
  // The search asks the service to unlock matching items, which may prompt the user, and to load
  // their secrets in the same call. Without the flag for all matches it returns at most one item,
  // so looking at the head of the list is enough.
  GList* items = secret_service_search_sync(
      nullptr, credential_schema(), attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error.error);
  // Released before the error checks so that the early returns do not leak it.
  g_hash_table_unref(attributes);
  if (error.error != nullptr) return std::unexpected(from_gerror(error.error));
  if (items == nullptr) return std::unexpected(CredentialError::not_found());

  // This starting value stands if the item is still locked after the unlock request, for example
  // when the prompt was dismissed.
  Result<std::string, CredentialError> result =
      std::unexpected(CredentialError::no_access("the keyring is locked"));
  auto* item = static_cast<SecretItem*>(items->data);
  if (!secret_item_get_locked(item)) {
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize length = 0;
      // The bytes belong to the SecretValue, so they are copied before the unref. The explicit
      // length keeps any zero bytes inside the secret.
      const gchar* bytes = secret_value_get(value, &length);
      std::string text(bytes, length);
      secret_value_unref(value);
      if (is_valid_utf8(text)) {
        result = std::move(text);
      } else {
        result = std::unexpected(CredentialError::bad_data());
      }
    } else {
      result = std::unexpected(CredentialError::no_access("the secret could not be loaded"));
    }
  }
  g_list_free_full(items, g_object_unref);
  return result;
}

Result<void, CredentialError> LibsecretCredentialStore::write(std::string_view service,
                                                              std::string_view account,
                                                              std::string_view secret) {
  const std::string secret_text(secret);
  // The secret is passed on as a C string, so a zero byte would cut it short: "ab", a zero byte
  // and "cd" would be stored as "ab". Such input is rejected instead.
  if (!is_valid_utf8(secret_text) || secret_text.find('\0') != std::string::npos) {
    return std::unexpected(CredentialError::bad_data());
  }
  const std::string service_text(service);
  const std::string account_text(account);
  // The label is what keyring tools display, such as "alice.com.tovanel.desktop" for account
  // "alice"; lookups go by the attributes.
  const std::string label = account_text + "." + service_text;
  ErrorHolder error;
  // Storing under attributes that already exist replaces that item's secret.
  const gboolean stored = secret_password_store_sync(
      credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret_text.c_str(), nullptr,
      &error.error, "service", service_text.c_str(), "account", account_text.c_str(), nullptr);
  if (error.error != nullptr) return std::unexpected(from_gerror(error.error));
  if (!stored) return std::unexpected(CredentialError::no_access("the keyring refused the entry"));
  return {};
}

Result<void, CredentialError> LibsecretCredentialStore::remove(std::string_view service,
                                                               std::string_view account) {
  const std::string service_text(service);
  const std::string account_text(account);
  ErrorHolder error;
  const gboolean removed =
      secret_password_clear_sync(credential_schema(), nullptr, &error.error, "service",
                                 service_text.c_str(), "account", account_text.c_str(), nullptr);
  if (error.error != nullptr) return std::unexpected(from_gerror(error.error));
  // False without an error means that nothing was removed.
  if (!removed) return std::unexpected(CredentialError::not_found());
  return {};
}

}  // namespace tovanel
