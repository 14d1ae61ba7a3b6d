// The startup task of packaged runs, over the XDG autostart entry in a
// configuration folder of the test's own.
#include "wallpaper/startup_task.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "app/autostart.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// The text ends with a newline so that the cases can append further keys to it. Its Exec line
// names the same program the tests hand to XdgAutostart.
constexpr std::string_view kEntry =
    "[Desktop Entry]\nType=Application\nName=Tovanel Desktop\nExec=/opt/tovanel/tovanel-desktop\n";

// One starting state of the entry file and what the request must make of it. The stderr text is
// compared in every case, so an empty one means that nothing may be printed.
struct StateCase {
  const char* name;
  std::optional<std::string> entry;  // none: no file
  std::string error;                 // empty: success
  std::string stderr_text;
  bool enabled_after = false;
};

TEST(StartupTask, EachStateOfTheAutostartEntry) {
  // An entry turned off by the user counts as success: the request leaves it as it is and only
  // prints this line.
  const std::string left_disabled =
      "autostart entry left disabled by user/policy (state: disabled_by_user)\n";
  const StateCase cases[] = {
      {"missing: Disabled, enabled by the request", std::nullopt, "", "", true},
      {"Hidden=true: DisabledByUser, left alone", std::string(kEntry) + "Hidden=true\n", "",
       left_disabled, false},
      {"turned off for GNOME: DisabledByUser, left alone",
       std::string(kEntry) + "X-GNOME-Autostart-enabled=false\n", "", left_disabled, false},
      {"present: Enabled, nothing asked", std::string(kEntry), "", "", true},
      {"not a desktop entry: its state cannot be read", std::string("Hidden=true\n"),
       "failed to read the autostart entry's state", "", false},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const fs::path config = dir.path() / "config";
    // Pointing XDG_CONFIG_HOME at the temporary folder keeps the test away from the real autostart
    // entry of whoever runs it.
    MapEnvironment env({{"XDG_CONFIG_HOME", config.string()}});
    // The entry has a stream of its own, so the one checked below holds only what
    // enable_startup_task writes.
    std::ostringstream entry_errors;
    XdgAutostart autostart(env, "/opt/tovanel/tovanel-desktop", entry_errors);
    // Without an entry not even the configuration folder exists, so enabling has to create the
    // folders as well as the file.
    if (c.entry) {
      fs::create_directories(autostart.entry_file().parent_path());
      testing::write_file(autostart.entry_file(), *c.entry);
    }
    std::ostringstream errors;
    const auto outcome = enable_startup_task(autostart, errors);
    if (c.error.empty()) {
      // The streamed part is evaluated only when the check fails, which matters because error()
      // must not be called on a result that holds a value.
      EXPECT_TRUE(outcome) << c.name << ": " << outcome.error();
    } else {
      ASSERT_FALSE(outcome) << c.name;
      EXPECT_EQ(outcome.error(), c.error) << c.name;
    }
    EXPECT_EQ(errors.str(), c.stderr_text) << c.name;
    // A result that holds an error compares unequal to any state, so the unreadable entry counts
    // as not enabled here.
    EXPECT_EQ(autostart.state() == AutostartEntryState::enabled, c.enabled_after) << c.name;
    // An entry that was there must keep its bytes, also when it was enabled already: the request
    // may not rewrite it.
    if (c.entry && c.error.empty()) {
      EXPECT_EQ(testing::read_file(autostart.entry_file()), *c.entry) << c.name;
    }
  }
}

// How enable() of the stub below ends. The last name has an underscore because throw is a keyword.
enum class OnEnable { succeed, fail, throw_ };

// A missing entry whose enable() leaves it in a state of the test's choosing.
class StubbornEntry final : public AutostartEntry {
 public:
  explicit StubbornEntry(AutostartEntryState after, OnEnable on_enable = OnEnable::succeed)
      : after_(after), on_enable_(on_enable) {}
  Result<void, std::string> enable() override {
    if (on_enable_ == OnEnable::throw_) throw std::runtime_error("entry writer broke");
    if (on_enable_ == OnEnable::fail) return std::unexpected(std::string("read-only folder"));
    // Reached only on success. A failing or throwing request leaves the flag unset, and the entry
    // goes on reporting absent.
    enabled_ = true;
    return {};
  }
  Result<AutostartEntryState, std::string> state() const override {
    // The entry starts out absent so that a request is made at all; the chosen state shows only
    // after a successful one.
    return enabled_ ? after_ : AutostartEntryState::absent;
  }

 private:
  AutostartEntryState after_;
  OnEnable on_enable_;
  bool enabled_ = false;
};

// A successful enable() is not enough: the state is read again afterwards and anything but enabled
// is an error. In the last two cases the state enabled is never reported, since the request itself
// fails first.
TEST(StartupTask, RequestsThatDoNotEndEnabled) {
  const struct {
    AutostartEntryState after;
    OnEnable on_enable;
    const char* error;
  } cases[] = {
      {AutostartEntryState::disabled_by_user, OnEnable::succeed,
       "autostart entry not enabled after request (state: disabled_by_user)"},
      {AutostartEntryState::absent, OnEnable::succeed,
       "autostart entry not enabled after request (state: absent)"},
      {AutostartEntryState::enabled, OnEnable::fail, "failed to enable the autostart entry"},
      {AutostartEntryState::enabled, OnEnable::throw_,
       "enabling the autostart entry threw: entry writer broke"},
  };
  for (const auto& c : cases) {
    std::ostringstream errors;
    StubbornEntry entry(c.after, c.on_enable);
    const auto outcome = enable_startup_task(entry, errors);
    ASSERT_FALSE(outcome) << c.error;
    // A returned failure gives a fixed text without the entry's own "read-only folder", whereas an
    // exception's message is carried into the error.
    EXPECT_EQ(outcome.error(), c.error);
    // Failures are returned to the caller and not printed as well.
    EXPECT_EQ(errors.str(), "");
  }
}

// Answers that the program runs packaged, while the folder and family name stay unknown.
class Packaged final : public PackageIdentity {
 public:
  bool has_identity() const override { return true; }
  std::optional<std::string> local_folder() const override { return std::nullopt; }
  std::optional<std::string> family_name() const override { return std::nullopt; }
};

TEST(StartupTask, PackagedRunsEnableItThroughTheSetUpStep) {
  testing::TempDir dir;
  MapEnvironment env({{"XDG_CONFIG_HOME", dir.path().string()}});
  std::ostringstream errors;
  XdgAutostart autostart(env, "/opt/tovanel/tovanel-desktop", errors);
  Packaged package;
  // The step is passed as a callable and captures local objects by reference, which is fine as it
  // runs during this call. The entry starts out missing, so the state checked below comes from
  // this call.
  EXPECT_TRUE(enable_autostart(
      {package, autostart, [&] { return enable_startup_task(autostart, errors); }, errors}));
  EXPECT_EQ(autostart.state(), AutostartEntryState::enabled);
  EXPECT_EQ(errors.str(), "");
}

}  // namespace
}  // namespace tovanel
