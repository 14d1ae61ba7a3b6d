// The update channel end to end against a loopback https server whose
// certificate, signing keys and packages are all made here.
#include "update/updater.hpp"
#include "common/result.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <thread>

#include "fakes/fake_backend.hpp"
#include "support/temp_dir.hpp"
#include "support/update_package.hpp"
#include "update/package_install.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using testing::FakeBackend;
using testing::TarEntry;
using testing::TempDir;

// Runs an Updater against a local https server that offers a release document and a signed
// package, then compares the disk with what was there before. publish() packs and signs a tree,
// serve() puts package and document on the server, and update() checks and hands the found rid to
// download_and_install. Refusals are judged by the error code, the text in log_, the install
// folder and what lies beside it. Each fixture test starts from the old program that the
// constructor writes.
constexpr const char* kManifestPath = "/update/latest.json";
constexpr const char* kPackagePath = "/packages/tovanel-1.0.4.tar.gz";
constexpr const char* kGoodComment = "tovanel-desktop 1.0.4 linux-x86_64";

std::string code_of(const CommandError& error) {
  return std::string(error.code());
}

// Every file and folder below `root`, with the files' contents.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto name = fs::relative(entry.path(), root).string();
    // Folders get a fixed text in place of contents, so comparing two maps shows added, missing
    // and changed entries at once. Permissions are not part of it.
    entries[name] = entry.is_regular_file() ? testing::read_file(entry.path()) : "<folder>";
  }
  return entries;
}

// Bytes that gzip cannot shrink.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  // A fixed start value gives the same bytes in every run, which keeps package sizes steady.
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps at 32 bits, which this kind of generator relies on. The top byte
    // is used because the low bits repeat after short periods.
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Has the marker .tovanel-install, without which a package is refused, and lists the folder share
// before the file in it. It has no old.txt, so an install that merged the trees instead of
// replacing the folder would show.
std::vector<TarEntry> good_tree(const std::string& program = "new program") {
  return {{.name = "tovanel-desktop", .content = program, .mode = 0755},
          {.name = ".tovanel-install", .content = ""},
          {.name = "share", .kind = TarEntry::Kind::Folder, .mode = 0755},
          {.name = "share/notes.txt", .content = "new notes"}};
}

class UpdaterTest : public ::testing::Test {
 public:
  // Writes an installed copy with the marker that updates require, and old.txt, which must be gone
  // after an update. work_ has to exist before the certificate and the keys are written into it.
  UpdaterTest() {
    fs::create_directories(install_);
    testing::write_file(install_ / "tovanel-desktop", "old program");
    testing::write_file(install_ / ".tovanel-install", "");
    testing::write_file(install_ / "old.txt", "old notes");
    fs::create_directories(work_);
    testing::write_file(ca_file_, server_.certificate_pem());
    keys_ = testing::make_minisign_keys(work_, "signer");
  }

  // The running version is 1.0.3, one step below the 1.0.4 on offer. ca_file names the server's
  // own certificate; without it the https connection would be refused as self-signed. Tests change
  // the returned copy to suit a case.
  UpdaterConfig config() const {
    UpdaterConfig config;
    config.endpoint = server_.url() + kManifestPath;
    config.key = parse_minisign_public_key(keys_.public_base64).value();
    config.running_version_text = "1.0.3";
    config.running_version = SemanticVersion{1, 0, 3};
    config.executable = install_ / "tovanel-desktop";
    config.ca_file = ca_file_;
    return config;
  }

  // Takes the signature as it is to stand in the document, so callers encode it in Base64 first.
  // The Windows entry is there to be passed over.
  std::string manifest(const std::string& version, const std::string& url,
                       const std::string& signature) const {
    return nlohmann::json{{"version", version},
                          {"notes", "Faster wallpapers"},
                          {"pub_date", "2026-12-01T10:00:00Z"},
                          {"platforms",
                           {{"linux-x86_64", {{"url", url}, {"signature", signature}}},
                            {"windows-x86_64", {{"url", "https://x/y.msi"}, {"signature", "z"}}}}}}
        .dump();
  }

  // Makes the package, signs it and serves both it and the document naming it.
  struct Published {
    // The archive's raw bytes, which a test can alter and serve again under the old signature.
    std::string package;
    std::string signature;  // the signature file's text
  };
  // Signs the very file whose bytes are served, so the two match until a test changes one. The
  // archive stays in work_ as package.tar.gz for tests that sign it again. The document says 1.0.4
  // whatever version the comment names.
  Published publish(const std::vector<TarEntry>& entries = good_tree(),
                    const std::string& comment = kGoodComment, bool legacy = false) {
    const fs::path archive = work_ / "package.tar.gz";
    testing::write_tar_gz(archive, entries);
    Published published{testing::read_file(archive),
                        testing::minisign_signature(keys_, archive, comment, legacy)};
    serve(published.package, published.signature);
    return published;
  }

  // An empty url means this server's own package address, which depends on server_ and so cannot
  // be a default argument. A second call replaces both replies; tests use that to swap in an
  // altered package after publish().
  void serve(const std::string& package, const std::string& signature, const std::string& url = "",
             const std::string& version = "1.0.4") {
    server_.set_reply(kPackagePath, {.body = package, .content_type = "application/gzip"});
    server_.set_json(kManifestPath, 200,
                     manifest(version, url.empty() ? server_.url() + kPackagePath : url,
                              testing::base64_text(signature)));
  }

  // Checks, then installs what the check found.
  Result<void, CommandError> update(Updater& updater) {
    auto found = updater.check();
    if (!found) return std::unexpected(found.error());
    // A null result means there is no update. ASSERT cannot be used in a function that returns a
    // value, so the failure is recorded here and the next line leaves with an error.
    EXPECT_TRUE(found->is_object()) << found->dump();
    if (!found->is_object()) return std::unexpected(CommandError("NO_UPDATE_FOUND"));
    return updater.download_and_install(
        (*found)["rid"].get<std::uint32_t>(),
        [this](std::string_view message) { messages_.emplace_back(message); });
  }

  // The install folder itself is in the list, so a lone "tovanel" means that no unpacking folder,
  // old tree or download was left.
  std::vector<std::string> beside_install() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install_.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Stays the first member: the paths below are computed from it as the members are built in
  // order.
  TempDir temp_;
  // opt gives the program a parent folder with nothing else in it, so whatever an install leaves
  // there stands out. work_ lies outside it for that reason.
  fs::path install_ = temp_.path() / "opt" / "tovanel";
  fs::path work_ = temp_.path() / "work";
  fs::path ca_file_ = temp_.path() / "work" / "ca.pem";
  FakeBackend server_{FakeBackend::Transport::SelfSignedTls};
  // Speaks plain http and must never be asked for anything.
  FakeBackend plain_;
  testing::MinisignKeys keys_;
  std::ostringstream log_;
  std::vector<std::string> messages_;
};

TEST_F(UpdaterTest, AValidPackageIsInstalledInPlaceOfTheProgramsFolder) {
  const auto published = publish();
  Updater updater(config(), log_);
  const auto found = updater.check();
  ASSERT_TRUE(found) << command_error_to_json(found.error());
  EXPECT_EQ((*found)["version"], "1.0.4");
  EXPECT_EQ((*found)["currentVersion"], "1.0.3");
  EXPECT_EQ((*found)["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ((*found)["body"], "Faster wallpapers");
  EXPECT_EQ((*found)["rawJson"]["platforms"]["linux-x86_64"]["url"], server_.url() + kPackagePath);
  const auto done = updater.download_and_install(
      (*found)["rid"].get<std::uint32_t>(),
      [this](std::string_view message) { messages_.emplace_back(message); });
  ASSERT_TRUE(done) << command_error_to_json(done.error()) << log_.str();

  // old.txt is absent here because the folder is replaced as a whole.
  const std::map<std::string, std::string> expected{{"tovanel-desktop", "new program"},
                                                    {".tovanel-install", ""},
                                                    {"share", "<folder>"},
                                                    {"share/notes.txt", "new notes"}};
  EXPECT_EQ(tree(install_), expected);
  // tree() does not look at permissions, so the 0755 from the archive is checked separately.
  EXPECT_EQ(fs::status(install_ / "tovanel-desktop").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  // The old tree and the download are gone.
  EXPECT_EQ(beside_install(), std::vector<std::string>{"tovanel"});

  ASSERT_GE(messages_.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(messages_.front()),
            (nlohmann::json{{"event", "Started"},
                            {"data", {{"contentLength", published.package.size()}}}}));
  std::size_t received = 0;
  // Skips Started at the front and Finished at the back: with five messages it reads 1, 2 and 3.
  // Adding to i instead of subtracting from size() keeps the unsigned arithmetic from wrapping.
  for (std::size_t i = 1; i + 1 < messages_.size(); ++i) {
    const auto message = nlohmann::json::parse(messages_[i]);
    EXPECT_EQ(message["event"], "Progress");
    received += message["data"]["chunkLength"].get<std::size_t>();
  }
  // Chunks count the packed bytes as downloaded, so their sum is the contentLength announced at
  // the start.
  EXPECT_EQ(received, published.package.size());
  EXPECT_EQ(nlohmann::json::parse(messages_.back()), (nlohmann::json{{"event", "Finished"}}));
}

TEST_F(UpdaterTest, RefusedPackagesLeaveTheProgramAsItWas) {
  struct Case {
    const char* name;
    std::function<void(UpdaterTest&)> prepare;
    std::function<void(UpdaterConfig&)> adjust;
    const char* code;
    const char* logged;  // the reason the log gives; none for failures the reply carries
  };
  const auto flip_byte = [](UpdaterTest& t) {
    auto published = t.publish();
    // One bit changes and the length stays, so the size gives nothing away.
    published.package[published.package.size() / 2] ^= 0x01;
    t.serve(published.package, published.signature);
  };
  const auto other_key = [](UpdaterTest& t) {
    const auto published = t.publish();
    const fs::path archive = t.work_ / "package.tar.gz";
    // The second key pair signs the same archive with the same comment, which leaves the key as
    // the only difference.
    const auto stranger = testing::make_minisign_keys(t.work_, "stranger");
    t.serve(published.package, testing::minisign_signature(stranger, archive, kGoodComment));
  };
  const auto changed_comment = [](UpdaterTest& t) {
    // An older package whose comment was rewritten to fit a newer document.
    auto published = t.publish(good_tree(), "tovanel-desktop 1.0.2 linux-x86_64");
    const auto at = published.signature.find("1.0.2");
    // The signature over the package still fits. What breaks is minisign's second signature, which
    // covers the trusted comment.
    published.signature.replace(at, 5, "1.0.4");
    t.serve(published.package, published.signature);
  };
  const auto bad_base64 = [](UpdaterTest& t) {
    auto published = t.publish();
    // The signature follows the first line, which is the untrusted comment. An asterisk is no
    // Base64 character, yet the document's own Base64 stays valid, because serve() encodes the
    // altered text afresh.
    const auto line = published.signature.find('\n') + 1;
    published.signature[line + 5] = '*';
    t.serve(published.package, published.signature);
  };
  // Tree and comment are the good ones, so only the form of the signature can be the reason for
  // the refusal.
  const auto legacy = [](UpdaterTest& t) { t.publish(good_tree(), kGoodComment, true); };
  // An older package, rightly signed for its own version, under a newer document.
  const auto downgrade = [](UpdaterTest& t) {
    const auto published = t.publish(good_tree(), "tovanel-desktop 1.0.2 linux-x86_64");
    // Both signatures are valid here. Only comparing the signed 1.0.2 with the 9.9.9 of the
    // document stops an old program from being installed as a new one.
    t.serve(published.package, published.signature, "", "9.9.9");
  };
  // The returned step keeps just the pointer, so the comment has to be a string literal or
  // something else that outlives the table.
  const auto signed_as = [](const char* comment) {
    return [comment](UpdaterTest& t) { t.publish(good_tree(), comment); };
  };
  const auto oversized = [](UpdaterTest& t) {
    // Noise keeps the archive near 300,000 bytes, well above the 65,536 this case allows. Repeated
    // bytes would shrink far below that and pass.
    t.publish(
        {{.name = "tovanel-desktop", .content = noise(300'000)}, {.name = ".tovanel-install"}});
  };
  const auto http_address = [](UpdaterTest& t) {
    const auto published = t.publish();
    // Served over plain http too: a refusal must come before any request.
    t.plain_.set_reply(kPackagePath, {.body = published.package});
    t.serve(published.package, published.signature, t.plain_.url() + kPackagePath);
  };
  // The signature rows share one code, so only the log line tells which check refused the package.
  const std::vector<Case> cases{
      {"a flipped byte",
       flip_byte,
       {},
       "UPDATE_SIGNATURE_INVALID",
       "the package's signature does not match"},
      {"another key",
       other_key,
       {},
       "UPDATE_SIGNATURE_INVALID",
       "the package was signed with another key"},
      {"a changed trusted comment",
       changed_comment,
       {},
       "UPDATE_SIGNATURE_INVALID",
       "the trusted comment's signature does not match"},
      {"bad base64", bad_base64, {}, "UPDATE_SIGNATURE_INVALID", "the signature line is malformed"},
      {"the legacy form",
       legacy,
       {},
       "UPDATE_SIGNATURE_INVALID",
       "the legacy signature form is not accepted"},
      {"an older package under a newer document",
       downgrade,
       {},
       "UPDATE_SIGNATURE_INVALID",
       "the package is signed as version 1.0.2, the release document names 9.9.9"},
      {"a package signed for another version",
       signed_as("tovanel-desktop 1.0.5 linux-x86_64"),
       {},
       "UPDATE_SIGNATURE_INVALID",
       "the package is signed as version 1.0.5, the release document names 1.0.4"},
      {"a package signed for another platform",
       signed_as("tovanel-desktop 1.0.4 linux-aarch64"),
       {},
       "UPDATE_SIGNATURE_INVALID",
       "the package is not signed for the platform linux-x86_64"},
      {"minisign's own comment",
       signed_as("timestamp:1 file:tovanel-1.0.4.tar.gz"),
       {},
       "UPDATE_SIGNATURE_INVALID",
       "the signature's trusted comment is not \"tovanel-desktop <version> linux-x86_64\""},
      {"an oversized package", oversized, [](UpdaterConfig& c) { c.max_package_bytes = 64 * 1024; },
       "UPDATE_DOWNLOAD_FAILED", nullptr},
      {"an http address", http_address, {}, "UPDATE_DOWNLOAD_FAILED", nullptr},
  };
  // Taken once for all rows: each has to leave this same tree, or the next would start from a
  // changed program.
  const auto before = tree(install_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(*this);
    auto settings = config();
    // Calling an empty std::function throws, so rows without an adjustment are skipped.
    if (c.adjust) c.adjust(settings);
    // The log is shared by the rows and compared as a whole below, so it has to start empty.
    log_.str("");
    Updater updater(settings, log_);
    const auto done = update(updater);
    ASSERT_FALSE(done);
    EXPECT_EQ(code_of(done.error()), c.code) << command_error_to_json(done.error());
    if (c.logged) {
      EXPECT_EQ(log_.str(), "update: " + std::string(c.logged) + "\n");
    }
    EXPECT_EQ(tree(install_), before);
    EXPECT_EQ(beside_install(), std::vector<std::string>{"tovanel"});
  }
  EXPECT_TRUE(plain_.requests().empty());
}

TEST(SignedPackageComment, NamesTheReleasesVersionAndThisPlatform) {
  struct Case {
    const char* comment;
    const char* release;
    bool accepted;
  };
  // The text has to match exactly: a trailing space, a doubled space or a missing platform is
  // refused, and so is 1.0.04, although it would equal 1.0.4 as numbers. A matching version must
  // also be newer than the running 1.0.3.
  const std::vector<Case> cases{
      {"tovanel-desktop 1.0.4 linux-x86_64", "1.0.4", true},
      {"tovanel-desktop 2.0.0 linux-x86_64", "2.0.0", true},
      {"tovanel-desktop 1.0.3 linux-x86_64", "1.0.4", false},
      {"tovanel-desktop 1.0.4 linux-x86_64", "1.0.3", false},  // the running version itself
      {"tovanel-desktop 1.0.2 linux-x86_64", "1.0.2", false},  // older than the running one
      {"tovanel-desktop 1.0.4 linux-x86_64 ", "1.0.4", false},
      {"tovanel-desktop  1.0.4 linux-x86_64", "1.0.4", false},
      {"tovanel-desktop 1.0.4", "1.0.4", false},
      {"tovanel-desktop 1.0.04 linux-x86_64", "1.0.4", false},
      {"tovanel-desktop 1.0.4 windows-x86_64", "1.0.4", false},
      {"other-program 1.0.4 linux-x86_64", "1.0.4", false},
      {"", "1.0.4", false},
  };
  for (const auto& c : cases) {
    UpdateRelease release;
    release.version_text = c.release;
    // value() throws on text that is no version, so the release column needs well-formed ones; the
    // comments do not.
    release.version = parse_semantic_version(c.release).value();
    const auto checked = check_signed_package_comment(c.comment, release, SemanticVersion{1, 0, 3});
    EXPECT_EQ(checked.has_value(), c.accepted) << '"' << c.comment << "\" for " << c.release;
  }
}

TEST_F(UpdaterTest, OnlyAStrictlyNewerVersionForThisPlatformIsAnUpdate) {
  struct Case {
    std::string document;
    bool update;
  };
  const auto with_version = [&](const char* version) {
    // The signature belongs to no package, and check() still reports the update: a wrong one comes
    // to light at the install.
    return manifest(version, server_.url() + kPackagePath, "c2ln");
  };
  // Versions compare part by part as numbers, from the left: 0.9.10 is older than 1.0.3 because 0
  // is below 1, whatever follows. A newer release without an entry for this platform, or without
  // platforms at all, is no error but simply no update.
  const std::vector<Case> cases{
      {with_version("1.0.4"), true},
      {with_version("1.1.0"), true},
      {with_version("2.0.0"), true},
      {with_version("1.0.3"), false},
      {with_version("1.0.2"), false},
      {with_version("0.9.10"), false},
      {R"({"version":"9.0.0","notes":"","platforms":{"windows-x86_64":{"url":"https://x","signature":"s"}}})",
       false},
      {R"({"version":"9.0.0"})", false},
  };
  // One Updater goes through all rows, so a release found earlier must not come back when a later
  // document offers none.
  Updater updater(config(), log_);
  for (const auto& c : cases) {
    server_.set_json(kManifestPath, 200, c.document);
    const auto found = updater.check();
    ASSERT_TRUE(found) << c.document << command_error_to_json(found.error());
    // No update is a JSON null. Both forms are checked, since a value could be neither an object
    // nor null.
    EXPECT_EQ(found->is_object(), c.update) << c.document;
    EXPECT_EQ(found->is_null(), !c.update) << c.document;
  }
}

TEST_F(UpdaterTest, AFailedCheckNamesItsCause) {
  struct Case {
    const char* name;
    std::function<void(UpdaterConfig&)> adjust;
    int status;
    std::string body;
    const char* code;
  };
  // A failed transfer, the size limit included, is a network error; a reply that arrived but is no
  // use is a failed check. The large document is valid JSON with a newer version, and its notes
  // alone are as long as the limit, so only its size can be the reason.
  const std::vector<Case> cases{
      {"no server", [](UpdaterConfig& c) { c.endpoint = "https://127.0.0.1:1/update/latest.json"; },
       200, "{}", "UPDATE_NETWORK_ERROR"},
      {"plain http",
       [this](UpdaterConfig& c) {
         c.endpoint = "http://127.0.0.1:" + std::to_string(server_.port()) + kManifestPath;
       },
       200, "{}", "UPDATE_NETWORK_ERROR"},
      {"a document over 1 MiB",
       {},
       200,
       R"({"version":"1.0.4","notes":")" + std::string(kMaxManifestBytes, 'n') + R"("})",
       "UPDATE_NETWORK_ERROR"},
      {"a server error", {}, 500, "{}", "UPDATE_CHECK_FAILED"},
      {"no JSON", {}, 200, "<html>", "UPDATE_CHECK_FAILED"},
      {"a malformed version", {}, 200, R"({"version":"1.0"})", "UPDATE_CHECK_FAILED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set_json(kManifestPath, c.status, c.body);
    auto settings = config();
    if (c.adjust) c.adjust(settings);
    log_.str("");
    Updater updater(settings, log_);
    const auto found = updater.check();
    ASSERT_FALSE(found);
    EXPECT_EQ(code_of(found.error()), c.code);
    // The string_view makes this a comparison of text; == on two char pointers would compare
    // addresses.
    const bool with_error = std::string_view(c.code) == "UPDATE_NETWORK_ERROR";
    EXPECT_EQ(found.error().params().contains("error"), with_error);
    if (with_error) {
      // The page gets the service's words; the transport's text goes to the log.
      EXPECT_EQ(std::get<std::string>(found.error().params().at("error")),
                R"({"code":"SERVICE_UNREACHABLE"})");
      EXPECT_TRUE(log_.str().starts_with("update: check request failed: ")) << log_.str();
    }
  }
}

TEST_F(UpdaterTest, HostileArchivesAndUnfitFoldersAreRefused) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
    std::function<void(UpdaterTest&)> prepare;
  };
  // Puts one bad entry behind a good tree, so the refusal can come from that entry alone and any
  // files unpacked before it have to be cleared away.
  auto with = [](TarEntry extra) {
    auto entries = good_tree();
    entries.push_back(std::move(extra));
    return entries;
  };

  // publish() signs these packages properly, so a valid signature does not excuse bad contents.
  // From share, the first ".." of the link leads to the top of the tree and the second already out
  // of it. The 4 MiB of zeros pack to about 4 KB, which allows some 270 KB unpacked.
  const std::vector<Case> cases{
      {"a name with ..", with({.name = "../x", .content = "escaped"}), {}},
      {"an absolute name", with({.name = "/tmp/tovanel-absolute", .content = "escaped"}), {}},
      {"a link leading outside",
       with({.name = "share/out", .kind = TarEntry::Kind::Symlink, .target = "../../.."}),
       {}},
      {"a hard link",
       with({.name = "share/hard", .kind = TarEntry::Kind::Hardlink, .target = "tovanel-desktop"}),
       {}},
      {"a special file", with({.name = "share/fifo", .kind = TarEntry::Kind::Fifo}), {}},
      {"no marker in the package", {{.name = "tovanel-desktop", .content = "x", .mode = 0755}}, {}},
      // Zeros shrink about a thousandfold.
      {"more than 64 times the package's size",
       with({.name = "share/zeros", .content = std::string(4 << 20, '\0')}),
       {}},
      {"no marker beside the program", good_tree(),
       [](UpdaterTest& t) { fs::remove(t.install_ / ".tovanel-install"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) c.prepare(*this);
    // Read after prepare, because the last row removes the marker and that is the state to be
    // kept.
    const auto before = tree(install_);
    publish(c.entries);
    Updater updater(config(), log_);
    const auto done = update(updater);
    ASSERT_FALSE(done);
    EXPECT_EQ(code_of(done.error()), "UPDATE_INSTALL_FAILED") << log_.str();
    EXPECT_EQ(tree(install_), before);
    EXPECT_EQ(beside_install(), std::vector<std::string>{"tovanel"});
    EXPECT_FALSE(fs::exists(temp_.path() / "x"));
    EXPECT_FALSE(fs::exists("/tmp/tovanel-absolute"));
    // Restores what the last row took away, so that a row added after it starts from a complete
    // install.
    testing::write_file(install_ / ".tovanel-install", "");
  }
  // Without the marker nothing was even downloaded.
  EXPECT_EQ(server_.requests_to(kPackagePath).size(), cases.size() - 1);
}

// Runs `attempt` in a child process without root's right to write anywhere;
// true when it returned true there.
bool unprivileged(const std::function<bool()>& attempt) {
  // Root rights given up with setuid cannot be regained, so a child process gives them up instead.
  // What the attempt changes in memory stays in the child; only its exit code comes back.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. Without root
    // nothing is given up, as permissions already bind. _exit leaves out destructors and exit
    // handlers, which would otherwise delete the parent's temporary folder.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(attempt() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that was killed, or that ended with 1 or 2, counts as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(UpdaterTest, AReadOnlyParentLeavesTheProgramAsItWas) {
  const fs::path archive = work_ / "package.tar.gz";
  testing::write_tar_gz(archive, good_tree());
  const auto before = tree(install_);
  // Readable and traversable for the unprivileged child, writable by nobody.
  for (const fs::path& folder : {temp_.path(), work_}) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  }
  fs::permissions(archive, fs::perms::owner_read | fs::perms::others_read);
  // The install can be reached through this folder, but nothing can be created beside it. The
  // owner loses the write permission too, which matters when the tests run without root and the
  // child is the same user.
  fs::permissions(install_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
  // The lambda returns its verdict instead of using EXPECT, because a failure recorded in the
  // child would not reach this process.
  EXPECT_TRUE(unprivileged([&] {
    const auto installed = install_package(archive, install_, "tovanel-desktop", {});
    return !installed && installed.error().find("cannot make a folder") != std::string::npos;
  }));
  // Without the write permission an ordinary user could not delete the temporary folder at the
  // end.
  fs::permissions(install_.parent_path(), fs::perms::owner_all);
  EXPECT_EQ(tree(install_), before);
  EXPECT_EQ(beside_install(), std::vector<std::string>{"tovanel"});
}

// The folders beside the install folder whose names start with `prefix`.
std::vector<fs::path> unpacking_folders(const fs::path& install, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(install.parent_path())) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found;
}

TEST_F(UpdaterTest, AnInstallKilledWhileUnpackingIsClearedAtStartAndBeforeTheNextInstall) {
  // A folder and a file of the package are on disk, the rest not yet, when
  // the install is killed: it waits there, its unpacking paused, until then.
  const fs::path archive = work_ / "large.tar.gz";
  // The order counts: the program and the marker come after the file at which the child stops.
  // Noise keeps the package about as large as its contents, so the 64-fold limit plays no part.
  testing::write_tar_gz(archive, {{.name = "share", .kind = TarEntry::Kind::Folder, .mode = 0755},
                                  {.name = "share/large.bin", .content = noise(1 << 20)},
                                  {.name = "tovanel-desktop", .content = "x", .mode = 0755},
                                  {.name = ".tovanel-install"}});
  const auto before = tree(install_);
  const auto kill_while_unpacking = [&] {
    int paused[2];
    // The child sends a byte through this pipe when it reaches the pause, so the kill does not
    // depend on timing.
    ASSERT_EQ(::pipe2(paused, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      (void)install_package(archive, install_, "tovanel-desktop", {}, [&](std::string_view name) {
        // The check for large.bin further down needs this call to come after the entry has been
        // written.
        if (name != "share/large.bin") return;
        (void)::write(paused[1], "p", 1);
        // pause() returns after a handled signal, hence the loop; only the SIGKILL is meant to end
        // it.
        for (;;) ::pause();
      });
      ::_exit(0);
    }
    ::close(paused[1]);
    char said = 0;
    // With the parent's write end closed, read() returns 0 if the child ends early, instead of
    // waiting for ever.
    const bool reached = ::read(paused[0], &said, 1) == 1;
    ::close(paused[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after the child was killed and waited for, so a failure leaves no paused
    // process behind.
    ASSERT_TRUE(reached) << "the install ended before it unpacked share/large.bin";
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto found = unpacking_folders(install_, ".tovanel.new-");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(fs::exists(found.front() / "tree" / "share" / "large.bin"));
    EXPECT_EQ(tree(install_), before);
  };

  kill_while_unpacking();
  Updater at_start(config(), log_);
  at_start.remove_unpacking_leftovers();
  EXPECT_EQ(beside_install(), std::vector<std::string>{"tovanel"});

  // remove_unpacking_leftovers() is not called this time, so the install itself has to clear the
  // folder.
  kill_while_unpacking();
  publish();
  Updater updater(config(), log_);
  const auto done = update(updater);
  ASSERT_TRUE(done) << command_error_to_json(done.error()) << log_.str();
  EXPECT_EQ(testing::read_file(install_ / "tovanel-desktop"), "new program");
  EXPECT_EQ(beside_install(), std::vector<std::string>{"tovanel"});
  // Clearing a leftover is no failure and leaves no line in the log.
  EXPECT_EQ(log_.str(), "");
}

TEST_F(UpdaterTest, OnlyOurOwnUnpackingFoldersAreCleared) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool removed;
  };
  const fs::path parent = install_.parent_path();
  // Builds what an interrupted install leaves: a half-filled tree and, beside it, the marker that
  // shows whose folder it is.
  const auto marked = [](const fs::path& folder) {
    fs::create_directories(folder / "tree" / "share");
    testing::write_file(folder / "tree" / "share" / "part", "half");
    testing::write_file(folder / ".tovanel-unpacking", "");
  };
  const fs::path elsewhere = temp_.path() / "elsewhere";
  // To be removed, a folder needs the name .tovanel.new- with six letters or digits after it, and
  // has to be empty or hold the marker. Ab3xY has only five, and Ab3xY! ends in another character.
  const std::vector<Case> cases{
      {".tovanel.new-Ab3xYz", marked, true},
      {".tovanel.new-Empty0", [](const fs::path& f) { fs::create_directories(f); }, true},
      {".tovanel.new-NoMark",
       [](const fs::path& f) {
         fs::create_directories(f / "tree");
         testing::write_file(f / "tree" / "kept", "x");
       },
       false},
      {".tovanel.new-Ab3xY", marked, false},
      {".tovanel.new-Ab3xY!", marked, false},
      {".other.new-Ab3xYz", marked, false},
      {"tovanel.new-Ab3xYz", marked, false},
      {".tovanel.new-Stran9",
       [&](const fs::path& f) {
         marked(f);
         // Giving a folder to another user takes root, so this test has to run as root. Name and
         // marker are right here; only the owner is not.
         ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
       },
       false},
      {".tovanel.new-MarkSt",
       [&](const fs::path& f) {
         fs::create_directories(f);
         testing::write_file(f / ".tovanel-unpacking", "");
         // The folder keeps its owner and only the marker belongs to someone else, which is enough
         // to leave it alone.
         ASSERT_EQ(::chown((f / ".tovanel-unpacking").c_str(), 65534, 65534), 0);
       },
       false},
      {".tovanel.new-MarkLn",
       [&](const fs::path& f) {
         fs::create_directories(f);
         testing::write_file(elsewhere / "target", "");
         // The link leads to an ordinary file of our own, so a check that followed it would take
         // the marker for a real one.
         fs::create_symlink(elsewhere / "target", f / ".tovanel-unpacking");
       },
       false},
      {".tovanel.new-Linked",
       [&](const fs::path& f) {
         marked(elsewhere / "linked");
         // The folder behind this link is fully marked. Following the link would delete files
         // outside the install's parent folder.
         fs::create_directory_symlink(elsewhere / "linked", f);
       },
       false},
  };
  fs::create_directories(elsewhere);
  // All folders are made before the one call, which has to tell them apart while they lie side by
  // side.
  for (const auto& c : cases) c.make(parent / c.name);
  Updater updater(config(), log_);
  updater.remove_unpacking_leftovers();
  for (const auto& c : cases) {
    // symlink_status looks at the link itself; following it would report a link with a deleted
    // target as gone.
    EXPECT_EQ(fs::exists(fs::symlink_status(parent / c.name)), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(elsewhere / "linked" / ".tovanel-unpacking"));
  EXPECT_TRUE(fs::exists(elsewhere / "target"));
  EXPECT_EQ(testing::read_file(install_ / "tovanel-desktop"), "old program");

  // Beside a folder that is no installed package's, nothing is touched.
  fs::remove(install_ / ".tovanel-install");
  // The first row's folder of this name was removed, so the missing .tovanel-install is what makes
  // the difference now.
  marked(parent / ".tovanel.new-Ab3xYz");
  updater.remove_unpacking_leftovers();
  EXPECT_TRUE(fs::exists(parent / ".tovanel.new-Ab3xYz"));
}

TEST_F(UpdaterTest, OneInstallRunsAtATime) {
  publish();
  Updater updater(config(), log_);
  const auto found = updater.check();
  ASSERT_TRUE(found && found->is_object());
  const auto rid = (*found)["rid"].get<std::uint32_t>();
  server_.hold(kPackagePath);
  // Starts as an error, so the test cannot pass if the thread never assigns it. It is read only
  // after join(), when the thread has finished writing.
  Result<void, CommandError> first = std::unexpected(CommandError("NOT_RUN"));
  std::thread running([&] { first = updater.download_and_install(rid, [](std::string_view) {}); });
  // Once the request has arrived, the first install is under way and the next call is certain to
  // be the second.
  ASSERT_TRUE(server_.wait_for_requests(kPackagePath));
  // Has to return without waiting for the first install, since the package is released only
  // afterwards.
  const auto second = updater.download_and_install(rid, [](std::string_view) {});
  server_.release(kPackagePath);
  running.join();
  ASSERT_FALSE(second);
  EXPECT_EQ(code_of(second.error()), "UPDATE_DOWNLOAD_FAILED");
  EXPECT_TRUE(first) << command_error_to_json(first.error());
  // A single request shows that the second call was turned away before it reached the server.
  EXPECT_EQ(server_.requests_to(kPackagePath).size(), 1u);

  // No install is running any more, so the unknown rid alone is the reason for this refusal.
  const auto unknown = updater.download_and_install(rid + 100, [](std::string_view) {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(code_of(unknown.error()), "UPDATE_DOWNLOAD_FAILED");
}

}  // namespace
}  // namespace tovanel
