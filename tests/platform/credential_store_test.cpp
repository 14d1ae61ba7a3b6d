// The file credential store, the choice of store, and the keyring store against a
// real Secret Service (run by tests/keyring under a private session bus).
#include "platform/credential_store.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/credential_store_file.hpp"
#include "platform/credential_store_libsecret.hpp"
#include "storage/data_dirs.hpp"
#include "storage/db/database.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using testing::TempDir;

// Returns the permission bits alone, since the mask 0777 drops the file type that st_mode also
// carries. If stat fails, the test is marked failed and the zeroed struct yields 0, which matches
// neither mode expected below.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 0777;
}

// The contract every store keeps; run on the file store here and on the keyring
// in the real-keyring suite.
void expect_round_trip(CredentialStore& store) {
  // An entry left by an interrupted run would break the first read, so it is removed beforehand.
  // The result is ignored because NotFound is the usual answer here.
  const std::string account = "tovanel_test_entry";
  (void)store.remove(kCredentialService, account);
  auto missing = store.read(kCredentialService, account);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CredentialErrorKind::NotFound);

  // The spaces at both ends show that secrets are not trimmed, and the second write shows that an
  // existing entry is replaced instead of refused.
  ASSERT_TRUE(store.write(kCredentialService, account, " first "));
  ASSERT_TRUE(store.write(kCredentialService, account, " 두 번째 "));
  EXPECT_EQ(store.read(kCredentialService, account).value_or(""), " 두 번째 ");
  // The same account under another service must stay unknown: an entry is found by service and
  // account together.
  auto other_service = store.read("com.tovanel.other", account);
  ASSERT_FALSE(other_service);
  EXPECT_EQ(other_service.error().kind, CredentialErrorKind::NotFound);

  ASSERT_TRUE(store.remove(kCredentialService, account));
  auto gone = store.read(kCredentialService, account);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, CredentialErrorKind::NotFound);
  // Removing an absent entry is an error of kind NotFound, not a silent success, so callers that
  // don't mind must ignore it themselves, as the first line of this function does.
  auto again = store.remove(kCredentialService, account);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, CredentialErrorKind::NotFound);
}

TEST(FileCredentialStore, KeepsEntriesInAPrivateFileAcrossInstances) {
  TempDir dir;
  FileCredentialStore store(dir.path() / "credentials");
  expect_round_trip(store);

  ASSERT_TRUE(store.write(kCredentialService, "a", "1"));
  ASSERT_TRUE(store.write(kCredentialService, "b", "2"));
  // The folder and the file must be closed to group and others, and the modes are compared
  // exactly, so a looser or a tighter mode fails.
  EXPECT_EQ(mode_of(dir.path() / "credentials"), 0700u);
  EXPECT_EQ(mode_of(store.file_path()), 0600u);
  // A second instance has none of the first one's state in memory, so what it reads must have come
  // from the file.
  FileCredentialStore reopened(dir.path() / "credentials");
  EXPECT_EQ(reopened.read(kCredentialService, "a").value_or(""), "1");
  EXPECT_EQ(reopened.read(kCredentialService, "b").value_or(""), "2");
  // Nothing but the file itself stays in the folder.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "credentials")) {
    // The comparison adds 1 for a name other than .lock and 0 for the lock file. A temporary file
    // left behind by a write would raise the count to 2.
    files += entry.path().filename() != ".lock";
  }
  EXPECT_EQ(files, 1u);
}

TEST(FileCredentialStore, DamagedFileOrNonTextSecretIsAnError) {
  TempDir dir;
  FileCredentialStore store(dir.path());
  // The file parses, but the entry holds a number where a string belongs. That is BadData for this
  // one entry, unlike the unparseable file below, which is a Failure of the whole store.
  testing::write_file(store.file_path(), "{\"com.tovanel.desktop\":{\"n\":42}}");
  auto not_text = store.read(kCredentialService, "n");
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error().kind, CredentialErrorKind::BadData);
  EXPECT_EQ(not_text.error().message, "Data is not UTF-8 encoded");

  testing::write_file(store.file_path(), "{broken");
  auto damaged = store.read(kCredentialService, "n");
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, CredentialErrorKind::Failure);
  EXPECT_TRUE(damaged.error().message.starts_with("Platform secure storage failure: "));
  EXPECT_FALSE(store.write(kCredentialService, "n", "x"));  // never overwrites what it cannot read
}

TEST(CredentialStoreChoice, FileStoreOnlyWhenAskedAndOutsideTheDataRoot) {
  TempDir dir;
  // APPDATA moves the application folder into the temporary directory, so the store made here
  // writes nothing into the user's own folders.
  MapEnvironment env({{"APPDATA", dir.path().string()}, {"TOVANEL_CREDENTIAL_STORE", "file"}});
  auto store = make_credential_store(env, application_folder(env));
  ASSERT_TRUE(dynamic_cast<FileCredentialStore*>(store.get()));
  ASSERT_TRUE(store->write(kCredentialService, "k", "v"));
  EXPECT_TRUE(std::filesystem::exists(application_folder(env) / "credentials" / "secrets.json"));

  // With the variable unset the choice falls on the keyring. Only the type is checked, so this
  // needs no running Secret Service.
  MapEnvironment keyring({{"APPDATA", dir.path().string()}});
  EXPECT_TRUE(dynamic_cast<LibsecretCredentialStore*>(
      make_credential_store(keyring, application_folder(keyring)).get()));
}

// These two run only inside tests/keyring/run-keyring-test.sh.
TEST(LibsecretKeyring, RoundTripsAgainstARealKeyring) {
  // The variable is the consent to touch a keyring: without it an ordinary test run would write to
  // and delete from the one of the user's session.
  if (std::getenv("TOVANEL_REAL_KEYRING") == nullptr) GTEST_SKIP() << "needs a real keyring";
  LibsecretCredentialStore store;
  expect_round_trip(store);

  // The first open of a database stores its passphrase in the keyring.
  TempDir dir;
  // The database takes its passphrase from the store it is given. The second open below has to
  // succeed with the passphrase the first one stored, and value_or turns a missing entry into
  // length 0 instead of an exception.
  Database database(store);
  ASSERT_TRUE(database.open(dir.path()));
  EXPECT_EQ(store.read(kCredentialService, kDatabasePassphraseAccount).value_or("").size(), 36u);
  ASSERT_TRUE(database.open(dir.path()));
  // Leaves the keyring without the passphrase of a database that goes away with the temporary
  // directory.
  EXPECT_TRUE(store.remove(kCredentialService, kDatabasePassphraseAccount));
}

TEST(LibsecretKeyring, NoSessionBusIsNoAccess) {
  if (std::getenv("TOVANEL_NO_SESSION_BUS") == nullptr) GTEST_SKIP() << "needs a missing bus";
  LibsecretCredentialStore store;
  // An unreachable keyring must be told apart from a missing entry: if it read as NotFound, a
  // caller could take it for a first run and create a new secret.
  auto read = store.read(kCredentialService, "tovanel_test_entry");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, CredentialErrorKind::NoAccess);
  EXPECT_TRUE(read.error().message.starts_with("Couldn't access platform secure storage: "));
  auto written = store.write(kCredentialService, "tovanel_test_entry", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, CredentialErrorKind::NoAccess);
}

}  // namespace
}  // namespace tovanel
