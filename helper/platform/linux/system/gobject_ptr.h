// Owning pointers for GLib objects and GLib-allocated memory.
#pragma once

#include <glib-object.h>

#include <memory>

namespace mirl {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// unique_ptr calls its deleter only for a non-null pointer, so g_error_free, which must not get
// null, needs no check here; an empty GErrorPtr means no error was set.
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace mirl
