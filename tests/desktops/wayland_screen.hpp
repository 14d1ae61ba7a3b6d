#pragma once
// What a headless Wayland compositor of the test's own shows: a system bus of
// the test's own (gnome-shell waits for one), its sockets as they appear, and
// the screen read back from a screenshot file.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "desktops/guest_wallpaper_run.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace tovanel::testing {

// A dbus-daemon of type "system", reachable by anyone: what gnome-shell asks
// of the system bus it can do without.
class PrivateSystemBus {
 public:
  PrivateSystemBus();
  // Empty when it did not start.
  const std::string& address() const { return address_; }

 private:
  TempDir folder_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

// The first entry of `folder` whose name starts with `prefix` and does not
// end in ".lock", once there.
std::optional<std::filesystem::path> wait_for_entry(const std::filesystem::path& folder,
                                                    const std::string& prefix,
                                                    std::chrono::seconds patience);

// Each monitor's middle shows the photo put on it last, in the screenshots
// `shoot` takes into the file it is given (until they do, or the patience
// runs out).
void expect_shown_in_screenshots(GuestWallpaperRun& run, const std::string& what,
                                 const std::function<bool(const std::filesystem::path&)>& shoot);

// sway, headless and drawn without a GPU, run as the session's user with two
// outputs: HEADLESS-1 of 1920x1080 at 0,0 and HEADLESS-2 of 1280x1024 right of
// it, each one plain `background` colour ("#202020"). Once it answers, the
// session's programs see its sockets (SWAYSOCK, WAYLAND_DISPLAY). The second
// output may take its mode and place a moment later.
Result<void, std::string> start_headless_sway(DesktopSession& session,
                                              const std::string& background);

// The screensaver's idle source on the compositor at `socket`, on a clock that
// moves only when this moves it: each of `periods` idle periods is counted
// from its own notice, heard while the source waits, not from the next
// reading. `input` (empty for one period) ends each period but the last with
// input on the compositor's seat.
void expect_idle_counted_from_each_notice(const std::filesystem::path& socket, int periods,
                                          const std::function<bool()>& input);

// grim's screenshot of all the session compositor's outputs into `file`.
bool grim_screenshot(const DesktopSession& session, const std::filesystem::path& file);

// KWin's screenshot of its whole workspace into `file` (PNG), through its
// ScreenShot2 interface on this process's session bus.
bool kwin_screenshot(const std::filesystem::path& file);

// Fresh looks at the screen for expect_pictures_in_place, each a screenshot
// `shoot` takes into the file it is given.
std::function<std::optional<ScreenLook>()> screenshot_looks(
    std::function<bool(const std::filesystem::path&)> shoot);

// KWin headless (`kwin_wayland --virtual`, no GPU) with `outputs` outputs of
// 800x600 side by side, on the Wayland socket `socket` of the session's
// runtime folder, its screenshots free for any client. The packaged binary
// carries a file capability that root in a container may not use; a copy
// carries none. Once its socket is there, the session's programs and those
// its bus starts (kactivitymanagerd) reach it: WAYLAND_DISPLAY, QT_QPA_PLATFORM.
Result<void, std::string> start_headless_kwin(DesktopSession& session, const std::string& socket,
                                              int outputs);

// gnome-shell headless with monitors of 1920x1080 at 0,0 and 1280x1024 right
// of it, on `system_bus`, once its display configuration answers; its Wayland
// display for the session.
void start_headless_gnome_shell(DesktopSession& session, const PrivateSystemBus& system_bus);

// gnome-shell's own screenshot of the whole screen, asked over the session
// bus as the one program it answers: the owner of org.gnome.Screenshot.
bool gnome_shell_screenshot(const std::filesystem::path& file);

}  // namespace tovanel::testing
