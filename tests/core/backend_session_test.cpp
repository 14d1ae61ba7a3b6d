// The stored sign-in, the backend's base address and the reply readers.
#include "core/backend_session.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/backend_endpoint.hpp"
#include "fakes/memory_credential_store.hpp"

namespace tovanel {
namespace {

using testing::MemoryCredentialStore;

// The three values differ from each other and from those the tests store later, so a mixed-up or
// left-over entry shows.
void put_previous_session(MemoryCredentialStore& store) {
  store.put(kBackendUserIdAccount, "old-user");
  store.put(kBackendAccessTokenAccount, "old-access");
  store.put(kBackendRefreshTokenAccount, "old-refresh");
}

TEST(StoredSignIn, StoresAllThreeUnchanged) {
  MemoryCredentialStore store;
  put_previous_session(store);
  ASSERT_TRUE(store_backend_session(store, " new-user ", "access", ""));
  EXPECT_EQ(store.peek(kBackendUserIdAccount), " new-user ");
  EXPECT_EQ(store.peek(kBackendAccessTokenAccount), "access");
  // An empty token is stored as an entry, which is not the same as having none.
  EXPECT_EQ(store.peek(kBackendRefreshTokenAccount), "");
  EXPECT_EQ(load_backend_user_id(store), " new-user ");
  EXPECT_EQ(load_backend_access_token(store), "access");
}

// The optionals keep a missing entry apart from an empty one, and the defaulted comparison covers
// all three at once.
struct Session {
  std::optional<std::string> user_id, access, refresh;
  friend bool operator==(const Session&, const Session&) = default;
};

// Uses peek() and not the loading functions, which read a blank entry as none. It also still sees
// the entries after reads have been made to fail.
Session stored_session(const MemoryCredentialStore& store) {
  return {store.peek(kBackendUserIdAccount), store.peek(kBackendAccessTokenAccount),
          store.peek(kBackendRefreshTokenAccount)};
}

// A field without a value writes nothing, so an empty Session leaves the store as it was.
void put(MemoryCredentialStore& store, const Session& session) {
  if (session.user_id) store.put(kBackendUserIdAccount, *session.user_id);
  if (session.access) store.put(kBackendAccessTokenAccount, *session.access);
  if (session.refresh) store.put(kBackendRefreshTokenAccount, *session.refresh);
}

// Gives {"code":"X","params":{"storeKey":"Y"}} for X and Y. The tests compare it as text, so the
// order of the keys and the lack of blanks count.
std::string keyring_error(std::string_view code, std::string_view store_key) {
  return R"({"code":")" + std::string(code) + R"(","params":{"storeKey":")" +
         std::string(store_key) + R"("}})";
}

// The tokens are written before the user id, so when the user id fails, new tokens are already in
// the store and have to be replaced by the old ones. The kind of error picks the code: no access
// gives the open failure, which names the user info even though a token's write is the first to
// fail, and other errors give the write failure with the entry that failed.
TEST(StoredSignIn, AFailedWriteNamesItsEntryAndPutsTheEarlierSignInBack) {
  const Session old_account{"old-user", "old-access", "old-refresh"};
  // The user id is already the one being written, so only the tokens can show an update left half
  // done.
  const Session same_user{"new-user", "old-access", "old-refresh"};  // a token refresh
  const Session none{};
  struct Case {
    std::string name;
    Session before;
    std::vector<std::string_view> failing;  // accounts whose writes fail
    CredentialError error;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"user id",
       old_account,
       {kBackendUserIdAccount},
       CredentialError::failure("denied"),
       keyring_error("AUTH_KEYRING_WRITE_FAILED", "labels.settings.userInfoStore")},
      {"access token",
       old_account,
       {kBackendAccessTokenAccount},
       CredentialError::failure("no"),
       keyring_error("AUTH_KEYRING_WRITE_FAILED", "labels.settings.accessTokenStore")},
      {"refresh token",
       old_account,
       {kBackendRefreshTokenAccount},
       CredentialError::bad_data(),
       keyring_error("AUTH_KEYRING_WRITE_FAILED", "labels.settings.refreshTokenStore")},
      {"refresh of the same user",
       same_user,
       {kBackendUserIdAccount},
       CredentialError::failure("busy"),
       keyring_error("AUTH_KEYRING_WRITE_FAILED", "labels.settings.userInfoStore")},
      {"first sign-in",
       none,
       {kBackendUserIdAccount},
       CredentialError::failure("denied"),
       keyring_error("AUTH_KEYRING_WRITE_FAILED", "labels.settings.userInfoStore")},
      {"store unreachable for writes",
       old_account,
       {kBackendUserIdAccount, kBackendAccessTokenAccount, kBackendRefreshTokenAccount},
       CredentialError::no_access("no bus"),
       keyring_error("AUTH_KEYRING_OPEN_FAILED", "labels.settings.userInfoStore")},
  };
  for (const auto& c : cases) {
    MemoryCredentialStore store;
    put(store, c.before);
    // Set only after the earlier sign-in is in place, which the comparison at the end relies on.
    for (const auto account : c.failing) store.fail_writes(account, c.error);
    auto stored = store_backend_session(store, "new-user", "new-access", "new-refresh");
    ASSERT_FALSE(stored) << c.name;
    EXPECT_EQ(text(stored.error()), c.expected) << c.name;
    // Neither the new user with old tokens nor the old user with new ones.
    EXPECT_EQ(stored_session(store), c.before) << c.name;
  }
}

// Here reads fail as well, so the earlier sign-in cannot be fetched for putting back later. The
// attempt has to end before its first write.
TEST(StoredSignIn, AStoreThatCannotBeReachedNamesTheUserInfoAndChangesNothing) {
  MemoryCredentialStore store;
  put_previous_session(store);
  for (const auto account :
       {kBackendUserIdAccount, kBackendAccessTokenAccount, kBackendRefreshTokenAccount}) {
    store.fail_reads(account, CredentialError::no_access("locked"));
    store.fail_writes(account, CredentialError::no_access("locked"));
  }
  auto stored = store_backend_session(store, "new-user", "new-access", "new-refresh");
  ASSERT_FALSE(stored);
  EXPECT_EQ(text(stored.error()),
            keyring_error("AUTH_KEYRING_OPEN_FAILED", "labels.settings.userInfoStore"));
  // Still 0 although the store was filled above: entries placed with put() are not counted.
  EXPECT_EQ(store.write_count(), 0);
  EXPECT_EQ(stored_session(store), (Session{"old-user", "old-access", "old-refresh"}));
}

// Fails chosen writes, counted from 1, and passes everything else on.
class FlakyWrites final : public CredentialStore {
 public:
  FlakyWrites(MemoryCredentialStore& inner, std::set<int> failing)
      : inner_(inner), failing_(std::move(failing)) {}
  Result<std::string, CredentialError> read(std::string_view service,
                                            std::string_view account) override {
    return inner_.read(service, account);
  }
  Result<void, CredentialError> write(std::string_view service, std::string_view account,
                                      std::string_view secret) override {
    // The count goes up for failed writes too, so positions refer to calls made. A chosen write
    // never reaches the wrapped store.
    if (failing_.contains(++writes_)) return std::unexpected(CredentialError::failure("flaky"));
    return inner_.write(service, account, secret);
  }
  Result<void, CredentialError> remove(std::string_view service,
                                       std::string_view account) override {
    return inner_.remove(service, account);
  }

 private:
  MemoryCredentialStore& inner_;
  std::set<int> failing_;
  int writes_ = 0;
};

// Writes 1 and 2 store the new tokens, write 3 fails on the user id, and write 4 fails to put the
// old access token back. What is left would be the old user with a new token, so the whole sign-in
// is removed. The error is still that of write 3, not of the failed repair.
TEST(StoredSignIn, AnEarlierSignInThatCannotBePutBackIsCleared) {
  MemoryCredentialStore memory;
  put_previous_session(memory);
  // The user id write (third) fails, and so does putting the old access token back.
  FlakyWrites store(memory, {3, 4});
  auto stored = store_backend_session(store, "new-user", "new-access", "new-refresh");
  ASSERT_FALSE(stored);
  EXPECT_EQ(text(stored.error()),
            keyring_error("AUTH_KEYRING_WRITE_FAILED", "labels.settings.userInfoStore"));
  EXPECT_EQ(stored_session(memory), Session{});
}

// Blank includes the Unicode blanks U+3000 and U+00A0, not just the ASCII ones. Blanks decide only
// whether there is a value: " id " comes back with its blanks on.
TEST(StoredSignIn, BlankOrUnreadableEntriesReadAsNone) {
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt},   {"", std::nullopt},
      {"   ", std::nullopt},          {"\t\n", std::nullopt},
      {"\u3000\u00a0", std::nullopt}, {" id ", " id "},
      {"guest-local", "guest-local"},
  };
  for (const auto& c : cases) {
    MemoryCredentialStore store;
    if (c.stored) {
      store.put(kBackendUserIdAccount, *c.stored);
      store.put(kBackendAccessTokenAccount, *c.stored);
    }
    EXPECT_EQ(load_backend_user_id(store), c.expected) << c.stored.value_or("(none)");
    EXPECT_EQ(load_backend_access_token(store), c.expected) << c.stored.value_or("(none)");
  }
  MemoryCredentialStore locked;
  locked.put(kBackendUserIdAccount, "u");
  locked.fail_reads(kBackendUserIdAccount, CredentialError::no_access("locked"));
  // A failed read gives the same answer as a missing entry, so a caller cannot tell a locked store
  // from a signed-out user.
  EXPECT_EQ(load_backend_user_id(locked), std::nullopt);
}

TEST(StoredSignIn, ClearRemovesTheSignInOnly) {
  MemoryCredentialStore store;
  EXPECT_TRUE(clear_backend_session(store));  // nothing there: no complaint
  put_previous_session(store);
  // An entry of the same store that is not part of the sign-in; clearing must leave it alone.
  store.put("tovanel_desktop_db", "passphrase");
  EXPECT_TRUE(clear_backend_session(store));
  EXPECT_EQ(load_backend_user_id(store), std::nullopt);
  EXPECT_EQ(store.peek(kBackendRefreshTokenAccount), std::nullopt);
  EXPECT_EQ(store.peek("tovanel_desktop_db"), "passphrase");
}

// The account's id is in the state, the guest's only in the stored sign-in.
TEST(SignedInUser, TheStatesAccountElseTheStoredSignIn) {
  struct Case {
    std::optional<std::string> email, user_name, stored, expected;
  };
  // The sources are tried in the order email, user name, stored id, and each row expects the first
  // one it has.
  const Case cases[] = {
      {"mail@example.org", "name", "stored", "mail@example.org"},
      {std::nullopt, "name", "stored", "name"},
      {std::nullopt, std::nullopt, "guest-local", "guest-local"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    MemoryCredentialStore store;
    if (c.stored) store.put(kBackendUserIdAccount, *c.stored);
    BootstrapPayload state;
    state.email = c.email;
    state.user_name = c.user_name;
    EXPECT_EQ(signed_in_user_id(state, store), c.expected) << c.expected.value_or("none");
  }
}

TEST(StoredSignIn, AnEntryThatStaysIsNamedAndTheOthersStillGo) {
  MemoryCredentialStore store;
  put_previous_session(store);
  // One failed removal must not end the clearing early, or a user id or refresh token could stay
  // behind with it.
  store.fail_removes(kBackendAccessTokenAccount, CredentialError::failure("keyring busy"));
  const auto cleared = clear_backend_session(store);
  ASSERT_FALSE(cleared);
  // Only the account and the store's own reason are looked for, so the wording around them may
  // change.
  EXPECT_NE(cleared.error().find(std::string(kBackendAccessTokenAccount)), std::string::npos)
      << cleared.error();
  EXPECT_NE(cleared.error().find("keyring busy"), std::string::npos) << cleared.error();
  EXPECT_EQ(load_backend_user_id(store), std::nullopt);
  EXPECT_EQ(store.peek(kBackendRefreshTokenAccount), std::nullopt);
}

TEST(BackendBaseUrl, TrailingSlashesGoAndEmptyValuesFallBack) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  const std::string builtin(kBuiltInBackendUrl);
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
    if (c.value) env.set("MYRTEL_BACKEND_URL", *c.value);
    EXPECT_EQ(backend_base_url(env), c.expected) << c.value.value_or("(unset)");
  }
  // The built-in address must be written without a trailing slash, so that it has the same form as
  // a trimmed one.
  EXPECT_FALSE(builtin.ends_with("/"));
}

TEST(BackendReplies, ServerErrorMessage) {
  struct Case {
    std::string body;
    std::optional<std::string> expected;
  };
  // A field that is not a string, such as 42 or null, is passed over for the next name. The first
  // string ends the search even when blank: " " gives no message at all, although "error" holds
  // one. Bodies that are not a JSON object give none.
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
  // The names are tried in the order given, so "a" wins with "1" although "b" is written first.
  EXPECT_EQ(first_string_field(nlohmann::json::parse(R"({"b":"2","a":"1"})"), {"a", "b"}), "1");
  // This is a JSON string and not an object; it has no fields to look up and must give none
  // without throwing.
  EXPECT_EQ(first_string_field(nlohmann::json("text"), {"a"}), std::nullopt);
}

TEST(BackendReplies, BearerTokenType) {
  // Case is ignored but the whole text has to match: "bear" and "bearers" rule out comparing
  // prefixes, "xbearer" rules out a search, and the padded forms show that nothing is trimmed.
  for (const auto* yes : {"bearer", "Bearer", "BEARER", "bEaReR"}) {
    EXPECT_TRUE(is_bearer_token_type(yes)) << yes;
  }
  for (const auto* no : {"", " bearer", "bearer ", "bearers", "xbearer", "mac", "bear"}) {
    EXPECT_FALSE(is_bearer_token_type(no)) << no;
  }
}

}  // namespace
}  // namespace tovanel
