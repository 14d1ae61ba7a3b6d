#pragma once
// Whether the machine has a GPU to draw with, found without starting one.
#include <filesystem>

#include "common/environment.hpp"

namespace tovanel {

// False where only a software OpenGL draws: no DRM render node under
// `dri_folder` (each GPU that Mesa or NVIDIA's driver drives has one; a virtual
// display, a container or a virtual machine without 3D has none), or Mesa told
// to draw in software (LIBGL_ALWAYS_SOFTWARE).
bool has_gpu_renderer(const Environment& env, const std::filesystem::path& dri_folder = "/dev/dri");

// What the main process changes in its own environment where only a software
// OpenGL draws. Its pages are then painted on the CPU, so it needs no OpenGL at
// all; left alone, GTK's GLX check and WebKit's own EGL display load Mesa's
// driver and LLVM (some 50 MB) into it for nothing. Only on X11: there GTK
// makes that check as the display opens.
struct SoftwareGlSetup {
  // GDK_GL=disable for the whole run: GTK reads it once, as the display opens.
  // What the program starts inherits it; GTK 3 programs then skip the check too.
  bool disable_gdk_gl = false;
  // No EGL vendor while libglvnd reads its list, which it does once; the
  // environment is then as it was, so the pages' process finds Mesa's.
  bool hide_egl_vendors = false;
  bool operator==(const SoftwareGlSetup&) const = default;
};

// Leaves alone whatever the user set: their GDK_GL, their EGL vendors.
SoftwareGlSetup software_gl_setup(const Environment& env, bool gpu_renderer);

}  // namespace tovanel
