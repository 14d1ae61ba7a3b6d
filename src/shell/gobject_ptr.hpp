/*
 * Lets std::unique_ptr release GLib objects, strings and byte buffers through the matching GLib
 * call.
 */
#pragma once
// Owners of GLib's references and allocations.
#include <glib-object.h>

#include <memory>

namespace tovanel {

template <class T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
// Adopts the reference it is given and takes none of its own.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GFreeString {
  void operator()(char* text) const { g_free(text); }
};
using GCharPtr = std::unique_ptr<char, GFreeString>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace tovanel
