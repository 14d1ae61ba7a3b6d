// The main process without OpenGL where only a software OpenGL draws.
#include <EGL/egl.h>

#include <cstdlib>

#include "app/desktop_shell.hpp"

namespace tovanel {

void prepare_main_process_gl(const SoftwareGlSetup& setup) {
  // Kept for the run: GTK reads it as the display opens, long after other
  // threads have started, and the environment must not change under them.
  if (setup.disable_gdk_gl) ::setenv("GDK_GL", "disable", 0);
  if (setup.hide_egl_vendors) {
    constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
    ::setenv(kVendorFiles, "", 1);
    // libglvnd reads its vendor list once, at the first call that needs it;
    // this one loads no driver.
    eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    ::unsetenv(kVendorFiles);
  }
}

}  // namespace tovanel
