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

}  // namespace tovanel
