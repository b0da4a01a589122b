#pragma once

#include <memory>

#include <glib-object.h>

namespace pictova::portal {

// Owning holders for the GLib values the portal code handles; the capture layer does not reach
// the UI layer's own, so it keeps these few.
struct UnrefObject {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, UnrefObject>;

struct FreeError {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using ErrorPtr = std::unique_ptr<GError, FreeError>;

struct UnrefVariant {
  void operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
  }
};
using VariantPtr = std::unique_ptr<GVariant, UnrefVariant>;

struct FreeMemory {
  void operator()(gpointer memory) const { g_free(memory); }
};
using CharPtr = std::unique_ptr<gchar, FreeMemory>;

}  // namespace pictova::portal
