// dconf, where GNOME, Cinnamon and MATE keep their backgrounds and the lock
// screen its picture, unable to write: with no dconf service on the session
// bus, and with ~/.config/dconf a file under a running dconf-service. dconf
// then drops the write and tells only its standard error stream; each
// setting, and the job, must fail with the cause and leave the keys as
// they were. A process per case: GLib takes its settings backend and bus
// once.
#include <gtest/gtest.h>

#include <memory>

#include "desktops/guest_wallpaper_run.hpp"
#include "platform/desktop/cinnamon_mate_settings.hpp"
#include "platform/desktop/gnome_settings.hpp"
#include "platform/desktop/gsettings.hpp"
#include "platform/desktop/lock_screen_settings.hpp"
#include "support/child_process.hpp"
#include "support/desktop_session.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GuestWallpaperRun;

// A session bus that can start nothing: no service folders.
constexpr const char* kBusWithoutServices = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

struct Key {
  std::string_view schema;
  const char* key;
};

// Every key the backgrounds and the lock screen write.
const Key kKeys[] = {
    {kGnomeBackgroundSchema, "picture-uri"},      {kGnomeBackgroundSchema, "picture-options"},
    {kCinnamonBackgroundSchema, "picture-uri"},   {kMateBackgroundSchema, "picture-filename"},
    {kMateBackgroundSchema, "picture-options"},   {kGnomeScreensaverSchema, "picture-uri"},
    {kMateScreensaverSchema, "picture-filename"},
};

std::vector<std::string> key_values(const GSettingsWriter& settings) {
  std::vector<std::string> values;
  for (const auto& [schema, key] : kKeys) {
    values.push_back(settings.get_string(schema, key).value_or("(none)"));
  }
  return values;
}

// Each background, the lock screen and the job on MATE fail naming `cause`,
// and no key changes.
void expect_refused(testing::DesktopSession& session, const std::string& cause) {
  const GSettingsWriter settings;
  for (const auto& [schema, key] : kKeys) {
    ASSERT_TRUE(settings.has_schema(schema)) << schema << " is not installed";
  }
  const auto before = key_values(settings);
  const fs::path picture = session.home() / "picture.png";
  testing::write_solid_png(picture, 64, 48, {200, 40, 40});

  std::vector<std::pair<const char*, std::unique_ptr<SpannedPictureSetting>>> backgrounds;
  backgrounds.emplace_back("GNOME", std::make_unique<GnomeBackgroundSetting>(settings));
  backgrounds.emplace_back("Cinnamon", std::make_unique<CinnamonBackgroundSetting>(settings));
  backgrounds.emplace_back("MATE", std::make_unique<MateBackgroundSetting>(settings));
  for (const auto& [name, background] : backgrounds) {
    SCOPED_TRACE(name);
    const auto shown = background->show(picture);
    ASSERT_FALSE(shown) << "the write was taken as stored";
    EXPECT_EQ(shown.error().fault, DesktopFault::SettingsNotKept);
    EXPECT_NE(text(shown.error()).find(cause), std::string::npos) << text(shown.error());
  }
  SettingsLockScreen lock_screen(settings, session.home() / "lock");
  fs::create_directories(session.home() / "lock");
  const auto locked = lock_screen.set_image(picture);
  ASSERT_FALSE(locked) << "the lock screen's write was taken as stored";
  EXPECT_NE(text(locked.error()).find(cause), std::string::npos) << text(locked.error());
  EXPECT_EQ(key_values(settings), before);

  // The job on MATE: the root window takes the picture, MATE's settings do not.
  session.set_variable("XDG_CURRENT_DESKTOP", "MATE");
  GuestWallpaperRun run(session);
  ASSERT_TRUE(run.select_guest_folder());
  const auto job = run.set_wallpaper();
  ASSERT_FALSE(job) << "the job succeeded";
  EXPECT_NE(job.error().find("WALLPAPER_DESKTOP_NOT_SET"), std::string::npos) << job.error();
  EXPECT_NE(job.error().find(cause), std::string::npos) << job.error();
  EXPECT_NE(job.error().find("errors.DESKTOP_ADVICE_SETTINGS_STORE"), std::string::npos)
      << job.error();
  EXPECT_TRUE(run.log_lines_with("lockscreen_sync=applied").empty());
  EXPECT_EQ(key_values(settings), before);
}

TEST(DconfSettings, WithNoDconfServiceOnTheBusEveryWriteFailsWithItsCause) {
  testing::VirtualDisplay display;
  testing::DesktopSession session(display.name(), "MATE");
  const fs::path config = session.home() / "bus-without-services.conf";
  testing::write_file(config, kBusWithoutServices);
  testing::ChildProcess bus(
      {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address"});
  const auto address = bus.read_line(10s);
  ASSERT_TRUE(address && !address->empty()) << "dbus-daemon did not start";
  session.set_variable("DBUS_SESSION_BUS_ADDRESS", *address);
  session.enter();
  expect_refused(session, "no dconf service (ca.desrt.dconf) is on the session bus");
}

TEST(DconfSettings, WithItsFolderAFileARunningDconfServiceFailsEveryWriteWithItsCause) {
  testing::VirtualDisplay display;
  testing::DesktopSession session(display.name(), "MATE");
  ASSERT_FALSE(session.bus_address().empty());
  const fs::path folder = session.home() / "config" / "dconf";
  testing::write_file(folder, "not a folder");
  session.enter();
  expect_refused(session, folder.string() + " is not a folder");
  // The service ran, started by the bus for the first write, and refused.
  testing::ChildProcess owner(
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
       "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "ca.desrt.dconf"},
      session.environment());
  EXPECT_EQ(owner.read_all(), "(true,)\n");
}

}  // namespace
}  // namespace tovanel
