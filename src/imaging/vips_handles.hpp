#pragma once
// Owning handles for libvips objects.
#include <vips/vips.h>

#include <memory>

namespace tovanel {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

using VipsImagePtr = std::unique_ptr<VipsImage, GObjectUnref>;
using VipsSourcePtr = std::unique_ptr<VipsSource, GObjectUnref>;

}  // namespace tovanel
