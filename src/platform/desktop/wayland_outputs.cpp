/*
 * Asks a Wayland compositor once for its outputs and globals and returns them as plain monitor
 * records. The listeners only store what each event says, in the Registry or Output given as their
 * data pointer; nothing is worked out until the round trips are over. The registry's announcements
 * create the outputs, the outputs' own events fill them in, and xdg-output, where offered, adds
 * the logical placement. Each output with a name and an area then becomes a monitor.
 */
#include "platform/desktop/wayland_outputs.hpp"

#include <wayland-client.h>

#include <cmath>
#include <memory>
#include <utility>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "platform/desktop/mutter_monitors.hpp"
#include "xdg-output-unstable-v1-client.h"

namespace tovanel {

namespace {

// The listeners hold a raw pointer to this object, so it must stay at one address for as long as
// its proxies can receive events.
struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* logical = nullptr;
  std::string name;
  std::int32_t x = 0, y = 0, mode_width = 0, mode_height = 0, scale = 1;
  // Unset until the event comes, so that a real position of (0, 0) can be told from no answer.
  std::optional<std::pair<std::int32_t, std::int32_t>> logical_position;
  std::optional<std::pair<std::int32_t, std::int32_t>> logical_size;
  ~Output() {
    if (logical != nullptr) zxdg_output_v1_destroy(logical);
    if (output != nullptr) wl_output_destroy(output);
  }
};

struct Registry {
  wl_registry* registry = nullptr;
  zxdg_output_manager_v1* manager = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  std::set<std::string> globals;
  ~Registry() {
    // Members are destroyed only after this body, so the outputs are cleared by hand: their
    // xdg-output objects go before the manager that made them, and the registry goes last.
    outputs.clear();
    if (manager != nullptr) zxdg_output_manager_v1_destroy(manager);
    if (registry != nullptr) wl_registry_destroy(registry);
  }
};

const wl_output_listener kOutputListener = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
           std::int32_t, const char*, const char*, std::int32_t) {
          static_cast<Output*>(data)->x = x;
          static_cast<Output*>(data)->y = y;
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
          // A compositor may tell other modes too; without this test the last one told would
          // replace the mode in use.
          if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
          static_cast<Output*>(data)->mode_width = width;
          static_cast<Output*>(data)->mode_height = height;
        },
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->scale = factor; },
    .name =
        [](void* data, wl_output*, const char* name) {
          auto* output = static_cast<Output*>(data);
          // Fills a gap only: a name already given by xdg-output stays, while that listener
          // overwrites whatever is here.
          if (output->name.empty() && name != nullptr) output->name = name;
        },
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kLogicalListener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
          static_cast<Output*>(data)->logical_position.emplace(x, y);
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
          static_cast<Output*>(data)->logical_size.emplace(width, height);
        },
    .done = [](void*, zxdg_output_v1*) {},
    .name =
        [](void* data, zxdg_output_v1*, const char* name) {
          // The connector's name; wl_output's own name is the same where both exist.
          if (name != nullptr) static_cast<Output*>(data)->name = name;
        },
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t id, const char* interface,
           std::uint32_t version) {
          auto* found = static_cast<Registry*>(data);
          const std::string_view name(interface);
          // A set, so three outputs still leave a single wl_output entry.
          found->globals.emplace(name);
          if (name == wl_output_interface.name) {
            auto output = std::make_unique<Output>();
            // Version 4 is the first to send a name. Binding higher than the compositor offers is
            // a protocol error, hence the smaller of the two: an offer of 3 is bound as 3, and the
            // name must then come from xdg-output.
            output->output = static_cast<wl_output*>(
                wl_registry_bind(registry, id, &wl_output_interface, std::min(version, 4u)));
            wl_output_add_listener(output->output, &kOutputListener, output.get());
            // Moves only the pointer: the Output handed to the listener stays where it is when the
            // vector grows.
            found->outputs.push_back(std::move(output));
          } else if (name == zxdg_output_manager_v1_interface.name) {
            found->manager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry, id, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
          }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

NativeMonitor monitor_of(const Output& output) {
  NativeMonitor monitor;
  monitor.device_path = std::string(kWaylandDevicePrefix) + output.name;
  monitor.outputs = {output.name};
  if (output.logical_position && output.logical_size) {
    monitor.left = output.logical_position->first;
    monitor.top = output.logical_position->second;
    monitor.width = output.logical_size->first;
    monitor.height = output.logical_size->second;
  } else {
    // A zero or negative scale counts as 1, which keeps the divisions below defined. A 3840x2160
    // mode at scale 2 becomes 1920x1080.
    const int scale = output.scale > 0 ? output.scale : 1;
    monitor.left = output.x;
    monitor.top = output.y;
    monitor.width = output.mode_width / scale;
    monitor.height = output.mode_height / scale;
  }
  return monitor;
}

}  // namespace

Result<CompositorFacts, DesktopError> probe_wayland_compositor(
    const std::optional<std::string>& socket, std::chrono::milliseconds answer_limit) {
  auto connection = TRY(WaylandConnection::open(socket, answer_limit));
  const auto unanswered = [](std::string cause) {
    return std::unexpected(DesktopError{std::string(kMonitorCountFailed), std::move(cause)});
  };
  wl_display* display = connection.display();
  // Declared after the connection and so destroyed before it, on the early returns too: the
  // proxies must go while the display still exists.
  Registry found;
  found.registry = wl_display_get_registry(display);
  wl_registry_add_listener(found.registry, &kRegistryListener, &found);
  // The globals, then the outputs' first events.
  for (int trip = 0; trip < 2; ++trip) {
    // The binds are sent from the registry listener, which runs during the first trip, so the
    // answers to them are sure to be in only after the second.
    if (auto answered = connection.roundtrip(); !answered) return unanswered(answered.error());
  }
  // Done after the trips because the manager may be announced after some outputs. Without a
  // manager the logical values stay unset and monitor_of falls back on position, mode and scale.
  if (found.manager != nullptr) {
    for (auto& output : found.outputs) {
      output->logical = zxdg_output_manager_v1_get_xdg_output(found.manager, output->output);
      zxdg_output_v1_add_listener(output->logical, &kLogicalListener, output.get());
    }
    if (auto answered = connection.roundtrip(); !answered) return unanswered(answered.error());
  }
  CompositorFacts facts;
  facts.globals = found.globals;
  for (const auto& output : found.outputs) {
    if (output->name.empty()) continue;
    NativeMonitor monitor = monitor_of(*output);
    // An output that told neither a current mode nor a logical size is still 0x0 and is dropped
    // here.
    if (monitor.width > 0 && monitor.height > 0) facts.monitors.push_back(std::move(monitor));
  }
  return facts;
}

}  // namespace tovanel
