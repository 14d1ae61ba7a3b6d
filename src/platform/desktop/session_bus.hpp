#pragma once
// The session bus as the desktop backends reach it: a connection of the
// caller's own to a bus given by address (a test's, another session's), or
// this session's, and method calls that answer or fail within a time limit.
// Only sources of src/platform include this header: it brings in GLib.
#include <gio/gio.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace tovanel {

struct GioObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using BusConnectionPtr = std::unique_ptr<GDBusConnection, GioObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// The error's message, and frees it; "unknown error" for none.
std::string take_gerror(GError* error);

// `address`: a bus of its own; none: this session's bus.
Result<BusConnectionPtr, std::string> connect_session_bus(
    const std::optional<std::string>& address);

struct BusMethod {
  const char* destination;
  const char* path;
  const char* interface;
  const char* method;
};

// Never starts the destination. `parameters` is consumed when floating, as
// GDBus does; `reply_type` none takes any reply. The failure is what the
// bus or the destination said.
Result<VariantPtr, std::string> call_bus_method(GDBusConnection* connection,
                                                const BusMethod& method, GVariant* parameters,
                                                const GVariantType* reply_type, int timeout_ms);

// Whether `name` has an owner on the bus now; none when the bus does not say.
std::optional<bool> name_has_owner(GDBusConnection* connection, const char* name);

// Whether the bus can start `name` (a service file names it); none when the
// bus does not say.
std::optional<bool> name_activatable(GDBusConnection* connection, const char* name);

}  // namespace tovanel
