// The main process's OpenGL set-up where only software draws.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "app/desktop_shell.hpp"

namespace tovanel {
namespace {

// Run in a child process of its own: EGL's vendor list, once read, stays.
int vendors_hidden_and_environment_restored(const SoftwareGlSetup& setup) {
  ::unsetenv("GDK_GL");
  ::unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  prepare_main_process_gl(setup);
  const char* gdk_gl = std::getenv("GDK_GL");
  if (setup.disable_gdk_gl != (gdk_gl && std::string_view(gdk_gl) == "disable")) return 2;
  if (std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES")) return 3;
  // Mesa's surfaceless platform needs no display server: with a vendor it
  // gives a display, without one none.
  const EGLDisplay display =
      eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  return (display == EGL_NO_DISPLAY) == setup.hide_egl_vendors ? 0 : 4;
}

TEST(SoftwareGl, TheMainProcessFindsNoEglVendorWhileTheEnvironmentItPassesOnHasThemAgain) {
  for (const SoftwareGlSetup setup : {SoftwareGlSetup{true, true}, SoftwareGlSetup{false, false}}) {
    EXPECT_EXIT(std::_Exit(vendors_hidden_and_environment_restored(setup)),
                ::testing::ExitedWithCode(0), "")
        << setup.disable_gdk_gl << setup.hide_egl_vendors;
  }
}

}  // namespace
}  // namespace tovanel
