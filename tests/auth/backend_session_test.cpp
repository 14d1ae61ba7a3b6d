// The stored sign-in, the backend's base address and the reply readers.
#include "auth/backend_session.hpp"

#include <gtest/gtest.h>

#include "auth/backend_endpoint.hpp"
#include "fakes/memory_credential_store.hpp"

namespace tovanel {
namespace {

using testing::MemoryCredentialStore;

// Fills all three entries with old values, so a test can tell an entry that was replaced from one
// left alone or removed.
void put_previous_session(MemoryCredentialStore& store) {
  store.put(kBackendUserIdAccount, "old-user");
  store.put(kBackendAccessTokenAccount, "old-access");
  store.put(kBackendRefreshTokenAccount, "old-refresh");
}

TEST(StoredSignIn, StoresAllThreeUnchanged) {
  MemoryCredentialStore store;
  put_previous_session(store);
  // The spaces around the id must survive, and an empty refresh token is stored as an empty entry,
  // which peek() tells apart from a missing one.
  ASSERT_TRUE(store_backend_session(store, " new-user ", "access", ""));
  EXPECT_EQ(store.peek(kBackendUserIdAccount), " new-user ");
  EXPECT_EQ(store.peek(kBackendAccessTokenAccount), "access");
  EXPECT_EQ(store.peek(kBackendRefreshTokenAccount), "");
  EXPECT_EQ(load_backend_user_id(store), " new-user ");
  EXPECT_EQ(load_backend_access_token(store), "access");
}

TEST(StoredSignIn, AFailedWriteNamesItsEntryAndLeavesNoHalfSession) {
  struct Case {
    std::string_view account;
    CredentialError error;
    std::string expected;
  };
  // The kind of error picks the code: no_access means the store could not be opened, while failure
  // and bad_data both count as a failed write. The account picks the storeKey, so the page can
  // name the entry concerned.
  const std::vector<Case> cases{
      {kBackendUserIdAccount, CredentialError::failure("denied"),
       R"({"code":"AUTH_KEYRING_WRITE_FAILED","params":{"storeKey":"labels.settings.userInfoStore"}})"},
      {kBackendAccessTokenAccount, CredentialError::failure("denied"),
       R"({"code":"AUTH_KEYRING_WRITE_FAILED","params":{"storeKey":"labels.settings.accessTokenStore"}})"},
      {kBackendRefreshTokenAccount, CredentialError::bad_data(),
       R"({"code":"AUTH_KEYRING_WRITE_FAILED","params":{"storeKey":"labels.settings.refreshTokenStore"}})"},
      {kBackendAccessTokenAccount, CredentialError::no_access("no bus"),
       R"({"code":"AUTH_KEYRING_OPEN_FAILED","params":{"storeKey":"labels.settings.accessTokenStore"}})"},
  };
  for (const auto& c : cases) {
    MemoryCredentialStore store;
    put_previous_session(store);
    // Only the write to this one account fails. With the access token, for example, the user id
    // may already be the new one while the refresh token is still the old one, and that mix must
    // not remain.
    store.fail_writes(c.account, c.error);
    auto stored = store_backend_session(store, "new-user", "new-access", "new-refresh");
    ASSERT_FALSE(stored) << c.account;
    EXPECT_EQ(stored.error(), c.expected);
    // Neither the new user with old tokens nor the old user with new ones.
    EXPECT_EQ(store.peek(kBackendUserIdAccount), std::nullopt) << c.account;
    // The old entries must be gone as well, even those the failed attempt never came to write.
    EXPECT_EQ(store.peek(kBackendAccessTokenAccount), std::nullopt) << c.account;
    EXPECT_EQ(store.peek(kBackendRefreshTokenAccount), std::nullopt) << c.account;
  }
}

TEST(StoredSignIn, BlankOrUnreadableEntriesReadAsNone) {
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::string> expected;
  };
  // Blank is judged with Unicode spaces included, here U+3000 and U+00A0. A value with other
  // characters in it comes back untrimmed, as " id " does.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt},   {"", std::nullopt},
      {"   ", std::nullopt},          {"\t\n", std::nullopt},
      {"\u3000\u00a0", std::nullopt}, {" id ", " id "},
      {"guest-local", "guest-local"},
  };
  for (const auto& c : cases) {
    MemoryCredentialStore store;
    // A row without a value leaves the store empty, which tests a missing entry and not an empty
    // one.
    if (c.stored) {
      store.put(kBackendUserIdAccount, *c.stored);
      store.put(kBackendAccessTokenAccount, *c.stored);
    }
    EXPECT_EQ(load_backend_user_id(store), c.expected) << c.stored.value_or("(none)");
    EXPECT_EQ(load_backend_access_token(store), c.expected) << c.stored.value_or("(none)");
  }
  // The entry exists but cannot be read. The loader gives no value instead of an error, so a
  // locked store looks the same as being signed out.
  MemoryCredentialStore locked;
  locked.put(kBackendUserIdAccount, "u");
  locked.fail_reads(kBackendUserIdAccount, CredentialError::no_access("locked"));
  EXPECT_EQ(load_backend_user_id(locked), std::nullopt);
}

TEST(StoredSignIn, ClearRemovesTheSignInOnly) {
  MemoryCredentialStore store;
  clear_backend_session(store);  // nothing there: no complaint
  put_previous_session(store);
  // The database passphrase lies in the same store. Losing it on sign-out would cost access to the
  // data, so clearing may touch the sign-in entries only.
  store.put("tovanel_desktop_db", "passphrase");
  clear_backend_session(store);
  EXPECT_EQ(load_backend_user_id(store), std::nullopt);
  EXPECT_EQ(store.peek(kBackendRefreshTokenAccount), std::nullopt);
  EXPECT_EQ(store.peek("tovanel_desktop_db"), "passphrase");
}

TEST(BackendBaseUrl, TrailingSlashesGoAndEmptyValuesFallBack) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  const std::string builtin(kBuiltInBackendUrl);
  // Slashes are taken off the end one after another, and if nothing is left the built-in address
  // is used: "///" becomes empty and falls back. The byte 0xff is not valid UTF-8 and falls back
  // too. Spaces are not trimmed, so a space at the end shields the slash before it.
  const std::vector<Case> cases{
      {std::nullopt, builtin},
      {"", builtin},
      {"/", builtin},
      {"///", builtin},
      {"\xff", builtin},
      {"http://127.0.0.1:8080/api///", "http://127.0.0.1:8080/api"},
      {"http://localhost:9/ ", "http://localhost:9/ "},
      {" http://h", " http://h"},
  };
  for (const auto& c : cases) {
    MapEnvironment env;
    // An unset variable and an empty one are separate rows with the same result.
    if (c.value) env.set("MYRTEL_BACKEND_URL", *c.value);
    EXPECT_EQ(backend_base_url(env), c.expected) << c.value.value_or("(unset)");
  }
  // The built-in address has to follow the same rule as the configured ones and carry no slash at
  // its end.
  EXPECT_FALSE(builtin.ends_with("/"));
}

TEST(BackendReplies, ServerErrorMessage) {
  struct Case {
    std::string body;
    std::optional<std::string> expected;
  };
  // The first known field that holds a string decides. 42 and null are not strings and are passed
  // over, but a blank message is a string, so it ends the search with no result although error has
  // text. The text found is not trimmed. Arrays, plain text and empty bodies have no fields and
  // give nothing.
  const std::vector<Case> cases{
      {R"({"message":"bad password"})", "bad password"},
      {R"({"message":" ","error":"other"})", std::nullopt},
      {R"({"message":42,"error":"other"})", "other"},
      {R"({"msg":" kept as is "})", " kept as is "},
      {R"({"detail":null,"errorMessage":"e"})", "e"},
      {R"(["message"])", std::nullopt},
      {"plain text", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(server_error_message(c.body), c.expected) << c.body;
  // Both fields are present, and the list of names decides which one is returned.
  EXPECT_EQ(first_string_field(nlohmann::json::parse(R"({"b":"2","a":"1"})"), {"a", "b"}), "1");
  EXPECT_EQ(first_string_field(nlohmann::json("text"), {"a"}), std::nullopt);
}

// Letter case does not matter, but the whole text must match: no spaces around it, nothing longer
// such as bearers and nothing shorter such as bear.
TEST(BackendReplies, BearerTokenType) {
  for (const auto* yes : {"bearer", "Bearer", "BEARER", "bEaReR"}) {
    EXPECT_TRUE(is_bearer_token_type(yes)) << yes;
  }
  for (const auto* no : {"", " bearer", "bearer ", "bearers", "xbearer", "mac", "bear"}) {
    EXPECT_FALSE(is_bearer_token_type(no)) << no;
  }
}

}  // namespace
}  // namespace tovanel
