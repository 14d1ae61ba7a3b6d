// The install report against the fake backend, and the system name it sends.
#include "settings/install_report.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "fakes/app_with_backend.hpp"
#include "settings/settings_commands.hpp"
#include "storage/db/user_records.hpp"

namespace tovanel {
namespace {

using nlohmann::json;
using testing::AppWithBackend;

constexpr const char* kReportPath = "/api/desktop/install-report";

struct InstallReportFixture : ::testing::Test {
  AppWithBackend data;
  // Bound to the member above, so it must stay declared after it.
  AppContext& app = data.context();

  void SetUp() override { ASSERT_TRUE(init_database(data.app.database, data.dirs())); }

  // Fills both places a user is read from: the credential store first, then the in-memory state.
  void sign_in_account() {
    data.store_account("user-1", "tok", "ref");
    data.load_account("user-1");
  }
  std::optional<DesktopSettings> stored(std::string_view user_id) {
    // value() throws if the read fails, so a broken database ends the test instead of looking like
    // a missing row.
    return fetch_desktop_settings(data.app.database, data.dirs(), user_id).value();
  }
  std::vector<testing::FakeBackend::Request> reports() {
    return data.backend.requests_to(kReportPath);
  }
};

// Walks one account through the three stages. The id and date are created once and saved before
// the backend accepts them, so that a retry describes the same installation.
TEST_F(InstallReportFixture, MovesFromNewToIdentifiedToReported) {
  sign_in_account();
  // A refusal by the backend is not an error of the call: it returns success and leaves the
  // installation unreported.
  data.backend.set_json(kReportPath, 500, "{}");
  ASSERT_TRUE(report_install_info(app));

  // Identified: a version-4 id and the local time, kept in memory and stored.
  const DesktopSettings identified = data.state().settings;
  ASSERT_TRUE(identified.install_id);
  EXPECT_TRUE(std::regex_match(
      *identified.install_id,
      std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  ASSERT_TRUE(identified.install_date);
  EXPECT_TRUE(std::regex_match(*identified.install_date,
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
  EXPECT_FALSE(identified.install_reported);
  EXPECT_EQ(stored("user-1"), identified);

  ASSERT_EQ(reports().size(), 1u);
  // Copied on purpose, since reports() returns a temporary vector and a later call builds a new
  // one.
  const auto first = reports()[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.header("Content-Type"), "application/json");
  EXPECT_EQ(first.header("Authorization"), "Bearer tok");
  EXPECT_EQ(first.body,
            serialize_install_report({*identified.install_id, "1.0.3", system_os_product_name(),
                                      "linux", *identified.install_date}));
  EXPECT_EQ(json::parse(first.body)["platform"], "linux");

  // Refused again: the same id and date go out next time.
  data.backend.set_json(kReportPath, 404, "");
  ASSERT_TRUE(report_install_info(app));
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1].body, first.body);
  EXPECT_FALSE(data.state().settings.install_reported);

  // A 204 with no body is enough to count as accepted, so the reply's content is not needed.
  data.backend.set_reply(kReportPath, {.status = 204, .body = "", .content_type = ""});
  ASSERT_TRUE(report_install_info(app));
  EXPECT_EQ(reports().size(), 3u);
  EXPECT_TRUE(data.state().settings.install_reported);
  ASSERT_TRUE(stored("user-1"));
  EXPECT_TRUE(stored("user-1")->install_reported);
  EXPECT_EQ(stored("user-1")->install_id, identified.install_id);

  // Reported: nothing more is sent.
  ASSERT_TRUE(report_install_info(app));
  // The count stays at three because the stored flag stops the call before it sends.
  EXPECT_EQ(reports().size(), 3u);
}

// A start's first load, held between its read of the database and its
// publish while the page saves; then the install report stores the new id.
TEST_F(InstallReportFixture, ASaveDuringTheFirstLoadOutlivesTheLoadAndTheInstallReport) {
  data.backend.set_json(kReportPath, 500, "{}");
  const struct {
    const char* name;
    std::string user_id;
    std::function<void()> store_sign_in;
  } cases[] = {
      {"guest", "guest-local", [&] { data.store_sign_in("guest-local"); }},
      {"account", "user-1", [&] { data.store_account("user-1", "tok", "ref"); }},
  };
  for (const auto& c : cases) {
    // Each round writes a different interval, so a value left over from the round before would not
    // match.
    for (std::uint32_t round = 0; round < 20; ++round) {
      SCOPED_TRACE(::testing::Message() << c.name << " round " << round);
      // Clears the memory so that the next load counts as the first one and reads the database
      // again.
      data.app.state = AppState{};
      c.store_sign_in();
      DesktopSettings before = default_desktop_settings();
      before.screensaver_pin_enabled = false;
      before.screensaver_idle_minutes = 30;
      ASSERT_TRUE(save_desktop_settings(data.app.database, data.dirs(), c.user_id, before));
      DesktopSettings sent = before;
      // These values differ from the row the load has already read. If the load published its own
      // copy, the PIN would be off again and the idle time back at 30.
      sent.screensaver_pin_enabled = true;
      sent.screensaver_idle_minutes = 1;
      sent.interval_minutes = round;

      bool saved = false;
      const auto loaded = get_bootstrap_with(app, [&] {
        const auto reply = save_settings(app, sent);
        ASSERT_TRUE(reply) << command_error_to_json(reply.error());
        EXPECT_EQ(reply->settings, sent);
        saved = true;
      });
      // A fatal assertion inside the callback leaves only the callback, so this flag is what stops
      // the test when the save failed or the callback did not run.
      ASSERT_TRUE(saved);
      ASSERT_TRUE(loaded) << command_error_to_json(loaded.error());
      EXPECT_EQ(loaded->settings, sent);
      EXPECT_EQ(data.state().settings, sent);

      ASSERT_TRUE(report_install_info(app));
      // The report may add an id and a date and nothing else. Both are taken from memory, and the
      // remaining fields must still equal what the page saved.
      DesktopSettings expected = sent;
      expected.install_id = data.state().settings.install_id;
      expected.install_date = data.state().settings.install_date;
      ASSERT_TRUE(expected.install_id);
      EXPECT_EQ(data.state().settings, expected);
      EXPECT_EQ(stored(c.user_id), expected);
    }
  }
}

TEST_F(InstallReportFixture, OnlyAMissingOrBlankIdIsReplaced) {
  sign_in_account();
  data.backend.set_json(kReportPath, 500, "{}");
  data.edit_state([](BootstrapPayload& p) {
    // An id of spaces counts as missing. The date is replaced along with it, since it belongs to
    // the old id.
    p.settings.install_id = "   ";
    p.settings.install_date = "2020-01-01 00:00:00";
  });
  ASSERT_TRUE(report_install_info(app));
  EXPECT_NE(data.state().settings.install_id, "   ");
  EXPECT_NE(data.state().settings.install_date, "2020-01-01 00:00:00");

  data.edit_state([](BootstrapPayload& p) {
    p.settings.install_id = "kept-id";
    // With a usable id a missing date is not filled in: it stays empty in memory and goes out as
    // an empty string.
    p.settings.install_date = std::nullopt;
  });
  ASSERT_TRUE(report_install_info(app));
  EXPECT_EQ(data.state().settings.install_id, "kept-id");
  EXPECT_EQ(data.state().settings.install_date, std::nullopt);
  const auto body = json::parse(reports().back().body);
  EXPECT_EQ(body["installId"], "kept-id");
  EXPECT_EQ(body["installDate"], "");
}

TEST_F(InstallReportFixture, TheGuestReportsWithoutAuthorization) {
  data.store_sign_in("guest-local");
  data.backend.set_json(kReportPath, 200, "{}");
  // Nothing has loaded the guest into memory here; the stored sign-in alone is enough for the
  // report to find its user.
  ASSERT_TRUE(report_install_info(app));
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].header("Authorization"), std::nullopt);
  ASSERT_TRUE(stored("guest-local"));
  EXPECT_TRUE(stored("guest-local")->install_reported);
  EXPECT_TRUE(stored("guest-local")->install_id);
}

TEST_F(InstallReportFixture, LocalFailuresAreErrorsAndTheBackendsAreNot) {
  EXPECT_EQ(report_install_info(app).error(), CommandError(kUserNotSignedIn));

  sign_in_account();
  // With this address the report cannot be delivered, which is treated like a refusal: success for
  // the caller, and the flag stays false.
  data.app.env.set("MYRTEL_BACKEND_URL", "http://example.invalid");
  ASSERT_TRUE(report_install_info(app));
  EXPECT_FALSE(data.state().settings.install_reported);

  data.poison_state_lock();
  EXPECT_EQ(report_install_info(app).error(), CommandError(kStateLockFailed));
}

TEST(OsProductName, NamesTheDistributionAndTheKernel) {
  struct Case {
    std::optional<std::string_view> os_release;
    std::optional<std::string_view> kernel;
    std::string expected;
  };
  // The result is NAME, then VERSION_ID if there is one, then the kernel in brackets. PRETTY_NAME
  // and BUILD_ID are ignored, quotes, escapes and carriage returns are resolved, and a version
  // without a name is dropped, leaving "Linux". An empty kernel text counts as none.
  const std::vector<Case> cases{
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
       "VERSION_ID=\"12\"\nID=debian\n",
       "6.1.0-18-amd64", "Debian GNU/Linux 12 (6.1.0-18-amd64)"},
      {"NAME=Fedora\r\nVERSION_ID=40\r\n", "6.8.5", "Fedora 40 (6.8.5)"},
      {"NAME='Arch Linux'\nBUILD_ID=rolling\n", "6.9.1-arch1", "Arch Linux (6.9.1-arch1)"},
      {"# comment\nNAME=\"Say \\\"hi\\\"\"\nVERSION_ID=1\n", std::nullopt, "Say \"hi\" 1"},
      {"VERSION_ID=12\n", "6.1.0", "Linux (6.1.0)"},
      {std::nullopt, "6.1.0", "Linux (6.1.0)"},
      {std::nullopt, std::nullopt, "Linux"},
      {"", "", "Linux"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os_product_name(c.os_release, c.kernel), c.expected)
        << c.os_release.value_or("(none)");
  }
}

}  // namespace
}  // namespace tovanel
