// The root-window wallpaper on an Xvfb screen of the test's own, split into two
// monitors through XRandR.
#include "platform/desktop/root_window_wallpaper.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/image_decoding.hpp"
#include "platform/desktop/cover_image.hpp"
#include "platform/desktop/gnome_settings.hpp"
#include "platform/desktop/x11_connection.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<std::uint8_t, 3>;

// The three colours differ in each channel, so a swapped channel order shows as well as a wrong
// picture: kRed read backwards would be 30, 20, 220. Solid pictures keep their colour when scaled,
// which lets the tests compare pixels exactly.
constexpr Rgb kRed{220, 20, 30};
constexpr Rgb kBlue{10, 40, 200};
constexpr Rgb kGreen{30, 180, 60};

// A screen of 1280 x 800 as two monitors side by side. The test's own
// connection stays open throughout: X resets the server, forgetting the
// monitors and every kept pixmap, when its last client leaves.
class RootWindowTest : public ::testing::Test {
 protected:
  // The memory backend has to be named before a test makes its GSettingsWriter, so the settings
  // written here stay in the process. A failed ASSERT leaves SetUp early, and gtest then skips the
  // test's body.
  void SetUp() override {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    auto opened = XConnection::open(display_.name());
    ASSERT_TRUE(opened) << opened.error().message;
    x_.emplace(std::move(*opened));
    Display* d = x_->display();
    XRRScreenResources* resources = XRRGetScreenResources(d, x_->root());
    ASSERT_NE(resources, nullptr);
    // The left monitor is given outputs[0] below, so the list must hold at least one.
    ASSERT_GE(resources->noutput, 1);
    // The left monitor takes over the screen's one output, so XRandR lists
    // these two instead of the whole screen.
    XRRMonitorInfo* left = XRRAllocateMonitor(d, 1);
    // False makes the server create the atom if it does not exist yet. The monitor's name comes
    // back as the id "xrandr:LEFT", which on_left() must match.
    left->name = XInternAtom(d, "LEFT", False);
    left->primary = True;
    left->x = 0;
    left->y = 0;
    left->width = 640;
    left->height = 800;
    // Millimetres for 640 x 800 pixels, about 3.8 pixels to the millimetre in both directions. The
    // tests read back pixel sizes and no physical ones.
    left->mwidth = 170;
    left->mheight = 210;
    left->outputs[0] = resources->outputs[0];
    XRRSetMonitor(d, x_->root(), left);
    // Allocated without room for outputs. The copy from the left monitor then brings its noutput
    // and its outputs pointer along, so both are reset below before the monitor is sent.
    XRRMonitorInfo* right = XRRAllocateMonitor(d, 0);
    *right = *left;
    right->name = XInternAtom(d, "RIGHT", False);
    right->primary = False;
    right->x = 640;
    // Left as copied, the right monitor would claim the output that the left one already has.
    right->noutput = 0;
    right->outputs = nullptr;
    XRRSetMonitor(d, x_->root(), right);
    // XRRSetMonitor gets no reply, so a refusal would arrive later as an X error. The round trip
    // brings such errors in before take_errors() counts them.
    XSync(d, False);
    XFree(left);
    XFree(right);
    XRRFreeScreenResources(resources);
    ASSERT_EQ(x_->take_errors().count, 0);

    for (const auto& [name, colour] : {std::pair{"red.png", kRed}, std::pair{"blue.png", kBlue},
                                       std::pair{"green.png", kGreen}}) {
      // 64 x 80 has the shape of a 640 x 800 monitor: scaled by ten it fills the rectangle with
      // nothing to crop.
      testing::write_solid_png(pictures_.path() / name, 64, 80, colour);
    }
  }

  // Each call makes a new object on the same display and the same state folder, with no desktop
  // setting to tell unless one is passed. The settings are passed as plain pointers, so tests
  // declare them before the wallpaper object and they are destroyed after it.
  RootWindowWallpaper wallpaper(std::vector<SpannedPictureSetting*> spanned = {}) {
    return RootWindowWallpaper({display_.name(), state_.path() / "desktop", std::move(spanned)});
  }
  // Joins the path without looking for the file, so tests can also name pictures that do not exist
  // or that they write themselves.
  fs::path picture(const char* name) const { return pictures_.path() / name; }

  // The id and the rectangle repeat what SetUp told XRandR about the left monitor; a change there
  // has to be made here and in on_right() too.
  static MonitorWallpaperAssignment on_left(fs::path image) {
    return {"xrandr:LEFT", std::move(image), 0, 0, 640, 800};
  }
  static MonitorWallpaperAssignment on_right(fs::path image) {
    return {"xrandr:RIGHT", std::move(image), 640, 0, 640, 800};
  }

  // What the root window shows at (x, y).
  Rgb root_pixel(int x, int y) {
    Display* d = x_->display();
    // Asks the server for a single pixel of the root window. The call waits for the reply, so it
    // sees what the server has drawn by then, whichever connection drew it.
    XImage* shot = XGetImage(d, x_->root(), x, y, 1, 1, AllPlanes, ZPixmap);
    EXPECT_NE(shot, nullptr);
    // ASSERT cannot be used in a function that returns a value, so a missing image is recorded as
    // a failure and read as black.
    if (!shot) return {};
    const unsigned long pixel = XGetPixel(shot, 0, 0);
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    XDestroyImage(shot);
    // The shifts assume eight bits a channel with red on top: 0xDC141E gives 220, 20, 30. A screen
    // with other masks would need other shifts.
    return {static_cast<std::uint8_t>((pixel & visual->red_mask) >> 16),
            static_cast<std::uint8_t>((pixel & visual->green_mask) >> 8),
            static_cast<std::uint8_t>(pixel & visual->blue_mask)};
  }
  // Samples near the top left corner, at the centre and near the bottom right corner of a 640 x
  // 800 monitor. For left = 640 these are (641, 1), (960, 400) and (1278, 798), so a picture that
  // is shifted or too small misses at least one.
  void expect_colour(int left, Rgb colour, const char* what) {
    for (const auto& [x, y] :
         {std::pair{left + 1, 1}, std::pair{left + 320, 400}, std::pair{left + 638, 798}}) {
      EXPECT_EQ(root_pixel(x, y), colour) << what << " at " << x << "," << y;
    }
  }

  // Declared first and therefore destroyed last: the connection in x_ closes while its server
  // still runs.
  testing::VirtualDisplay display_;
  std::optional<XConnection> x_;
  testing::TempDir pictures_;
  // Shared by the wallpaper objects of one test, so what one of them records there is found by the
  // next.
  testing::TempDir state_;
};

// The whole list is compared, order included. SetUp marks the left monitor as primary, but the
// expected values leave that field at its default.
TEST_F(RootWindowTest, XRandRMonitorsAreListedByNameWithTheOutputsTheyCover) {
  const auto monitors = wallpaper().list_attached_monitors();
  ASSERT_TRUE(monitors) << monitors.error().message;
  // Xvfb's one output is called "screen"; the right monitor has none.
  EXPECT_EQ(*monitors, (std::vector<NativeMonitor>{{"xrandr:LEFT", 0, 0, 640, 800, {"screen"}},
                                                   {"xrandr:RIGHT", 640, 0, 640, 800, {}}}));
}

TEST_F(RootWindowTest, OneMonitorCallsKeepTheOtherMonitorAndFreeTheReplacedPixmap) {
  auto desktop = wallpaper();
  ASSERT_TRUE(desktop.apply_monitor_wallpapers({on_left(picture("red.png"))}));
  ASSERT_TRUE(desktop.apply_monitor_wallpapers({on_right(picture("blue.png"))}));
  expect_colour(0, kRed, "left after two calls");
  expect_colour(640, kBlue, "right after two calls");
  // The last call was for the right monitor, yet the path is that of the monitor at the origin.
  EXPECT_EQ(desktop.current_wallpaper_path(), picture("red.png"));

  // Read before the third call, which puts a new pixmap in its place; the old id is needed
  // afterwards to ask whether the server still knows it.
  const auto replaced = read_pixmap_property(*x_, "_XROOTPMAP_ID");
  ASSERT_TRUE(replaced);
  // Root-window setters by convention publish the same pixmap under both names, and other programs
  // may look at either.
  EXPECT_EQ(read_pixmap_property(*x_, "ESETROOT_PMAP_ID"), replaced);
  ASSERT_TRUE(desktop.apply_monitor_wallpapers({on_left(picture("green.png"))}));
  expect_colour(0, kGreen, "left after the third call");
  expect_colour(640, kBlue, "right after the third call");

  Display* d = x_->display();
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // Empties the error count, so that the single error expected below can come from XGetGeometry
  // alone.
  x_->take_errors();
  // Zero means failure. The request waits for its answer, so the BadDrawable for the freed pixmap
  // has been handled when it returns and no XSync is needed.
  EXPECT_EQ(XGetGeometry(d, *replaced, &root, &x, &y, &width, &height, &border, &depth), 0);
  const auto errors = x_->take_errors();
  EXPECT_EQ(errors.count, 1);
  EXPECT_EQ(errors.last_code, BadDrawable);
  const auto shown = read_pixmap_property(*x_, "_XROOTPMAP_ID");
  ASSERT_TRUE(shown);
  // The new pixmap spans 1280 x 800 although the call named just the left 640 x 800, since one
  // root pixmap carries both monitors.
  ASSERT_NE(XGetGeometry(d, *shown, &root, &x, &y, &width, &height, &border, &depth), 0);
  EXPECT_EQ(width, 1280u);
  EXPECT_EQ(height, 800u);
  EXPECT_EQ(desktop.current_wallpaper_path(), picture("green.png"));
}

// A desktop that sets its own root picture ends the client that kept the one
// before, which may be a connection of ours still open: Xlib's default then
// ends the whole program.
TEST_F(RootWindowTest, AConnectionAnotherClientEndsIsLostWithoutEndingTheProgram) {
  auto opened = XConnection::open(display_.name());
  ASSERT_TRUE(opened) << opened.error().message;
  Display* d = opened->display();
  // XKillClient finds a client by any resource it made, and this pixmap serves as that handle. The
  // XSync after it makes sure the server knows the id before another connection names it.
  const Pixmap kept = XCreatePixmap(d, opened->root(), 8, 8, DefaultDepth(d, DefaultScreen(d)));
  XSync(d, False);
  EXPECT_FALSE(opened->lost());

  // The order of the two syncs matters: the first has the server carry out the kill, the second
  // makes the ended connection talk to the server and so notice that it is gone.
  XKillClient(x_->display(), kept);
  XSync(x_->display(), False);
  XSync(d, False);
  EXPECT_TRUE(opened->lost());
  // Calls on it now fail quietly.
  EXPECT_EQ(read_pixmap_property(*opened, "_XROOTPMAP_ID"), std::nullopt);
  // Closing must also work on a lost connection. The connection that did the killing is not
  // affected.
  opened->close();
  EXPECT_FALSE(x_->lost());

  // And the next connection draws as before.
  auto desktop = wallpaper();
  ASSERT_TRUE(desktop.apply_monitor_wallpapers({on_left(picture("red.png"))}));
  expect_colour(0, kRed, "left after a lost connection");
}

TEST_F(RootWindowTest, ThePictureOfTheMonitorAtTheOriginUntilAnotherSetterTakesOver) {
  auto desktop = wallpaper();
  EXPECT_EQ(desktop.current_wallpaper_path(), std::nullopt);
  // The right monitor is given first, so the answer below cannot come from taking the first
  // assignment.
  ASSERT_TRUE(desktop.apply_monitor_wallpapers(
      {on_right(picture("blue.png")), on_left(picture("red.png"))}));
  EXPECT_EQ(desktop.current_wallpaper_path(), picture("red.png"));

  Display* d = x_->display();
  const Pixmap other = XCreatePixmap(d, x_->root(), 8, 8, DefaultDepth(d, DefaultScreen(d)));
  // Xlib reads 32-bit property data as an array of long, also where a long has 64 bits, so the id
  // is handed over in an unsigned long.
  const unsigned long id = other;
  XChangeProperty(d, x_->root(), XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
  XSync(d, False);
  // One property naming a foreign pixmap is enough: ESETROOT_PMAP_ID still holds the earlier id
  // here, and the picture is no longer reported.
  EXPECT_EQ(desktop.current_wallpaper_path(), std::nullopt);
}

TEST_F(RootWindowTest, AnUndecodablePictureStopsAtItsMonitorAfterPublishingTheOnesBefore) {
  testing::write_file(picture("broken.png"), "not a picture");
  auto desktop = wallpaper();
  // The good picture comes first on purpose: assignments are worked through in order, and the left
  // one is already drawn when the right one fails. The failed call does not take it back.
  const auto applied = desktop.apply_monitor_wallpapers(
      {on_left(picture("red.png")), on_right(picture("broken.png"))});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message,
            "failed to set wallpaper for monitor xrandr:RIGHT rect=(640, 0, 640x800)");
  EXPECT_TRUE(applied.error().cause);
  expect_colour(0, kRed, "the monitor before the failure");
  EXPECT_EQ(desktop.current_wallpaper_path(), picture("red.png"));
}

TEST_F(RootWindowTest, OnePictureForEveryMonitor) {
  auto desktop = wallpaper();
  // This file was never written, so the call ends with the Korean message for a missing wallpaper
  // picture, followed by its path.
  EXPECT_EQ(desktop.set_wallpaper_all_monitors(picture("gone.png")).error().message,
            "바탕화면 이미지 파일이 없습니다: " + picture("gone.png").string());
  ASSERT_TRUE(desktop.set_wallpaper_all_monitors(picture("blue.png")));
  expect_colour(0, kBlue, "left");
  expect_colour(640, kBlue, "right");
  EXPECT_EQ(desktop.current_wallpaper_path(), picture("blue.png"));
}

TEST_F(RootWindowTest, GnomeGetsTheWholeScreenUnderANewNameEachTime) {
  GSettingsWriter settings;
  GnomeBackgroundSetting gnome(settings);
  ASSERT_TRUE(gnome.available());
  auto desktop = wallpaper({&gnome});
  ASSERT_TRUE(desktop.apply_monitor_wallpapers(
      {on_left(picture("red.png")), on_right(picture("blue.png"))}));
  const auto first = settings.get_string(kGnomeBackgroundSchema, "picture-uri");
  ASSERT_TRUE(first);
  EXPECT_EQ(settings.get_string(kGnomeBackgroundSchema, "picture-uri-dark"), first);
  EXPECT_EQ(settings.get_string(kGnomeBackgroundSchema, "picture-options"), "spanned");
  ASSERT_TRUE(first->starts_with("file://" + (state_.path() / "desktop").string() + "/")) << *first;
  const fs::path first_file = first->substr(7);
  const auto composite = decode_image_file(first_file);
  ASSERT_TRUE(composite) << composite.error().message;
  EXPECT_EQ(composite->width, 1280u);
  EXPECT_EQ(composite->height, 800u);
  // Rows of 1280 pixels at three bytes each: (10, 10) starts at byte (10 * 1280 + 10) * 3 = 38430.
  // The lambda refers to composite, which must stay alive while it is used.
  const auto pixel_at = [&](int x, int y) {
    const auto* p =
        reinterpret_cast<const std::uint8_t*>(composite->pixels.data()) + (y * 1280 + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel_at(10, 10), kRed);
  EXPECT_EQ(pixel_at(1270, 790), kBlue);

  // A picture written over the old name would leave the setting's value as it was. The name
  // therefore changes, and the file it replaces is removed.
  ASSERT_TRUE(desktop.apply_monitor_wallpapers({on_left(picture("green.png"))}));
  const auto second = settings.get_string(kGnomeBackgroundSchema, "picture-uri");
  EXPECT_NE(second, first);
  EXPECT_FALSE(fs::exists(first_file));
  EXPECT_TRUE(fs::exists(second->substr(7)));
}

// The screen picture is written while the monitors are drawn, from the
// pictures told ahead; whatever keeps the screen from being just those
// pictures makes it from what was drawn instead, and leaves no stray file.
TEST_F(RootWindowTest, TheScreenPictureIsWhatTheMonitorsShowHoweverTheCallWent) {
  GSettingsWriter settings;
  GnomeBackgroundSetting gnome(settings);
  ASSERT_TRUE(gnome.available());
  testing::write_file(picture("broken.png"), "not a picture");
  struct Case {
    const char* what;
    std::vector<MonitorWallpaperAssignment> assignments;
    bool succeeds;
    Rgb left, right;
  };
  // The cases share one desktop and run in this order. The last one depends on it: its right
  // picture fails, so the right monitor still shows the green of the case before.
  const std::vector<Case> cases{
      {"every monitor told ahead",
       {on_left(picture("red.png")), on_right(picture("blue.png"))},
       true,
       kRed,
       kBlue},
      {"a monitor given two pictures, the later one standing",
       {on_left(picture("red.png")), on_right(picture("green.png")), on_left(picture("blue.png"))},
       true,
       kBlue,
       kGreen},
      {"a picture that cannot be decoded, after one that is drawn",
       {on_left(picture("red.png")), on_right(picture("broken.png"))},
       false,
       kRed,
       kGreen},
  };
  auto desktop = wallpaper({&gnome});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(desktop.apply_monitor_wallpapers(c.assignments).has_value(), c.succeeds);
    expect_colour(0, c.left, "left");
    expect_colour(640, c.right, "right");
    const auto named = settings.get_string(kGnomeBackgroundSchema, "picture-uri");
    ASSERT_TRUE(named);
    const auto composite = decode_image_file(named->substr(7));
    ASSERT_TRUE(composite) << composite.error().message;
    const RgbImage rgb = to_rgb(*composite);
    const auto at = [&](std::size_t x, std::size_t y) {
      // Same reckoning as for the root window's size: 1280 pixels a row, three bytes a pixel, so
      // (1270, 790) starts at byte 3037410.
      const std::size_t i = (y * 1280 + x) * 3;
      return Rgb{rgb.pixels[i], rgb.pixels[i + 1], rgb.pixels[i + 2]};
    };
    EXPECT_EQ(at(10, 10), c.left);
    EXPECT_EQ(at(1270, 790), c.right);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(state_.path() / "desktop")) {
      // The wallpaper's own record lives in the same folder and is no screen picture.
      if (entry.path().filename() != "root-window-wallpaper.txt") {
        files.push_back(entry.path().filename().string());
      }
    }
    // Exactly the file the setting names may remain, so pictures of earlier cases and half-made
    // ones would show up here. With one entry expected, the folder's listing order does not
    // matter.
    EXPECT_EQ(files, std::vector<std::string>{fs::path(named->substr(7)).filename().string()});
  }
}

// A desktop that draws the screen picture sets a root pixmap of its own once
// it has (caja does, at times a second time and late). A one-monitor call
// after that still knows what the other monitor shows, whether the desktop's
// pixmap has caught up with the picture or still shows an earlier one.
TEST_F(RootWindowTest, AOneMonitorCallAfterTheDesktopDrewItsOwnRootPictureKeepsTheOtherMonitor) {
  GSettingsWriter settings;
  GnomeBackgroundSetting gnome(settings);
  ASSERT_TRUE(gnome.available());
  auto desktop = wallpaper({&gnome});
  Display* d = x_->display();
  const int screen = DefaultScreen(d);
  // The reverse of root_pixel(): 220, 20, 30 becomes 0xDC141E. The channels are widened before the
  // shift.
  const auto pixel_of = [](Rgb c) {
    return (static_cast<unsigned long>(c[0]) << 16) | (static_cast<unsigned long>(c[1]) << 8) |
           c[2];
  };
  // A grey that none of the pictures has: if the left half were copied from the desktop's pixmap,
  // it would show as 120, 120, 120 instead of red.
  constexpr Rgb kEarlier{120, 120, 120};
  for (const bool caught_up : {true, false}) {
    SCOPED_TRACE(caught_up ? "the desktop's pixmap shows the picture"
                           : "the desktop's pixmap shows an earlier picture");
    ASSERT_TRUE(desktop.apply_monitor_wallpapers(
        {on_left(picture("red.png")), on_right(picture("blue.png"))}));
    // The desktop's own root pixmap, kept by this connection.
    const Pixmap own =
        XCreatePixmap(d, x_->root(), 1280, 800, static_cast<unsigned>(DefaultDepth(d, screen)));
    GC gc = XCreateGC(d, own, 0, nullptr);
    XSetForeground(d, gc, pixel_of(caught_up ? kRed : kEarlier));
    XFillRectangle(d, own, gc, 0, 0, 640, 800);
    XSetForeground(d, gc, pixel_of(caught_up ? kBlue : kEarlier));
    XFillRectangle(d, own, gc, 640, 0, 640, 800);
    XFreeGC(d, gc);
    const unsigned long id = own;
    // Both names are changed, as a complete takeover by another setter would do it.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
      XChangeProperty(d, x_->root(), XInternAtom(d, name, False), XA_PIXMAP, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&id), 1);
    }
    // Setting the background does not repaint the window; XClearWindow does. The XSync then has
    // the server finish before the wallpaper's own connection asks about the root window.
    XSetWindowBackgroundPixmap(d, x_->root(), own);
    XClearWindow(d, x_->root());
    XSync(d, False);

    // Names the right monitor alone, so the red on the left has to come from what the wallpaper
    // remembers; in the second round the root window shows grey there.
    ASSERT_TRUE(desktop.apply_monitor_wallpapers({on_right(picture("green.png"))}));
    expect_colour(0, kRed, "left after the right one's call");
    expect_colour(640, kGreen, "right after its call");
    const auto named = settings.get_string(kGnomeBackgroundSchema, "picture-uri");
    ASSERT_TRUE(named);
    const auto composite = decode_image_file(named->substr(7));
    ASSERT_TRUE(composite) << composite.error().message;
    const RgbImage rgb = to_rgb(*composite);
    // Bytes 30 to 32 are pixel (10, 0), inside the left half. The other sample, (1270, 799), lies
    // in the last row of the right half.
    EXPECT_EQ((Rgb{rgb.pixels[30], rgb.pixels[31], rgb.pixels[32]}), kRed);
    const std::size_t right = (std::size_t{799} * 1280 + 1270) * 3;
    EXPECT_EQ((Rgb{rgb.pixels[right], rgb.pixels[right + 1], rgb.pixels[right + 2]}), kGreen);
    // What the lock screen is given.
    EXPECT_EQ(desktop.current_wallpaper_path(), picture("red.png"));
    // The pixmap still belongs to this connection, which has to survive being replaced as the root
    // picture's owner.
    XFreePixmap(d, own);
  }
}

TEST(RootWindowWithoutDisplay, EveryCallSaysThereIsNoDesktop) {
  testing::TempDir folder;
  testing::write_solid_png(folder.path() / "a.png", 4, 4, kRed);
  // No display name at all, and a name at which no server answers: both must end in the same
  // message.
  for (const std::optional<std::string>& display :
       {std::optional<std::string>(), std::optional<std::string>(":65000")}) {
    // Making the object succeeds without a display; the failure comes from the calls.
    RootWindowWallpaper desktop({display, folder.path(), {}});
    EXPECT_EQ(desktop.list_attached_monitors().error().message,
              "cannot reach the desktop's display server");
    // An error, unlike the empty value that means a reachable desktop showing none of our
    // pictures.
    EXPECT_EQ(desktop.current_wallpaper_path().error().message,
              "cannot reach the desktop's display server");
    EXPECT_EQ(desktop.apply_monitor_wallpapers({{"xrandr:A", folder.path() / "a.png", 0, 0, 4, 4}})
                  .error()
                  .message,
              "cannot reach the desktop's display server");
    // The picture exists, so the message can only be about the display and not about a missing
    // file.
    EXPECT_EQ(desktop.set_wallpaper_all_monitors(folder.path() / "a.png").error().message,
              "cannot reach the desktop's display server");
  }
}

}  // namespace
}  // namespace tovanel
