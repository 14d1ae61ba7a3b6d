/*
 * Decides from environment variables and the DRI folder's file names whether a GPU can draw, and
 * which OpenGL parts to switch off if not. has_gpu_renderer's answer is meant as
 * software_gl_setup's gpu_renderer; neither changes the environment.
 */
#include "platform/gpu_presence.hpp"

#include <array>
#include <string_view>
#include <system_error>

namespace tovanel {
namespace {

// Read as Mesa reads its boolean variables.
bool software_forced(const Environment& env) {
  const auto value = env.get("LIBGL_ALWAYS_SOFTWARE");
  if (!value || value->empty()) return false;
  constexpr std::array<std::string_view, 4> kNo = {"0", "false", "n", "no"};
  for (const auto no : kNo) {
    if (*value == no) return false;
  }
  return true;
}

// A variable set to an empty string counts as set here, unlike in the checks above and below.
bool set(const Environment& env, std::string_view name) {
  return env.get(name).has_value();
}

// As GTK 3 picks its backend: the first of GDK_BACKEND's list, else Wayland
// wherever a compositor is named.
bool opens_x11(const Environment& env) {
  if (const auto backend = env.get("GDK_BACKEND"); backend && !backend->empty())
    return backend->starts_with("x11");
  const auto wayland = env.get("WAYLAND_DISPLAY");
  return !wayland || wayland->empty();
}

}  // namespace

SoftwareGlSetup software_gl_setup(const Environment& env, bool gpu_renderer) {
  if (gpu_renderer || !opens_x11(env)) return {};
  // Either EGL variable alone is enough to leave the vendors as the user has them.
  return {.disable_gdk_gl = !set(env, "GDK_GL"),
          .hide_egl_vendors = !set(env, "__EGL_VENDOR_LIBRARY_FILENAMES") &&
                              !set(env, "__EGL_VENDOR_LIBRARY_DIRS")};
}

bool has_gpu_renderer(const Environment& env, const std::filesystem::path& dri_folder) {
  if (software_forced(env)) return false;
  std::error_code error;
  // The error_code forms keep a missing or unreadable folder from throwing; it ends the loop and
  // reads as no GPU. An entry named renderD128 counts, card0 alone does not.
  for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace tovanel
