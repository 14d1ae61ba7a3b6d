// A GPU is told from the render nodes under a DRI folder, and Mesa's word.
#include "platform/gpu_presence.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

TEST(GpuPresence, ARenderNodeIsAGpuUnlessMesaIsToldToDrawInSoftware) {
  const struct {
    const char* name;
    // The entries of the DRI folder; none: there is no folder.
    std::optional<std::vector<std::string>> entries;
    // The two software cases share the same render node and differ only in the value, so a check
    // for the variable's mere presence would fail the second.
    std::map<std::string, std::string, std::less<>> env;
    bool expected;
  } cases[] = {
      {"no DRI folder", std::nullopt, {}, false},
      {"an empty DRI folder", std::vector<std::string>{}, {}, false},
      {"a display card without a render node",
       std::vector<std::string>{"card0", "by-path"},
       {},
       false},
      {"a render node", std::vector<std::string>{"card0", "renderD128"}, {}, true},
      {"software drawing asked for",
       std::vector<std::string>{"renderD128"},
       {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
       false},
      {"software drawing declined",
       std::vector<std::string>{"renderD128"},
       {{"LIBGL_ALWAYS_SOFTWARE", "false"}},
       true},
  };
  for (const auto& c : cases) {
    testing::TempDir root;
    const auto dri = root.path() / "dri";
    // With nullopt the path stays missing, while an empty list still creates the folder.
    if (c.entries) {
      std::filesystem::create_directory(dri);
      // The entries are plain empty files, so the answer has to come from their names.
      for (const auto& name : *c.entries) testing::write_file(dri / name, "");
    }
    EXPECT_EQ(has_gpu_renderer(MapEnvironment(c.env), dri), c.expected) << c.name;
  }
}

// Covers how the GPU answer, the display variables and the user's own GL settings combine. A
// variable the user has set turns off only the matching half of the setup.
TEST(GpuPresence, TheMainProcessOnX11GoesWithoutOpenGlWhereOnlySoftwareDraws) {
  using Env = std::map<std::string, std::string, std::less<>>;
  const struct {
    const char* name;
    bool gpu;
    Env env;
    // The first flag is disable_gdk_gl, the second hide_egl_vendors. An empty WAYLAND_DISPLAY
    // counts as unset, and GDK_BACKEND outweighs the display variables, with wayland,x11 taken as
    // Wayland. The last three cases name no display at all and are still treated as X11.
    SoftwareGlSetup expected;
  } cases[] = {
      {"a GPU draws", true, {{"DISPLAY", ":0"}}, {}},
      {"software on X11", false, {{"DISPLAY", ":0"}}, {true, true}},
      {"software on X11 with an empty compositor name",
       false,
       {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}},
       {true, true}},
      {"software on Wayland", false, {{"WAYLAND_DISPLAY", "wayland-0"}}, {}},
      {"software on XWayland, GTK told to use X11",
       false,
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", "x11"}},
       {true, true}},
      {"software, GTK told Wayland first",
       false,
       {{"DISPLAY", ":0"}, {"GDK_BACKEND", "wayland,x11"}},
       {}},
      {"the user's own GDK_GL", false, {{"GDK_GL", "always"}}, {false, true}},
      {"the user's own EGL vendor files",
       false,
       {{"__EGL_VENDOR_LIBRARY_FILENAMES", "/etc/glvnd/egl_vendor.d/50_mesa.json"}},
       {true, false}},
      {"the user's own EGL vendor folders",
       false,
       {{"__EGL_VENDOR_LIBRARY_DIRS", "/opt/egl"}},
       {true, false}},
  };
  for (const auto& c : cases) {
    const auto setup = software_gl_setup(MapEnvironment(c.env), c.gpu);
    // The flags are compared one by one, so a failure shows which of them is off.
    EXPECT_EQ(setup.disable_gdk_gl, c.expected.disable_gdk_gl) << c.name;
    EXPECT_EQ(setup.hide_egl_vendors, c.expected.hide_egl_vendors) << c.name;
  }
}

}  // namespace
}  // namespace tovanel
