/*
 * Watches a compositor's outputs over a connection of its own and calls back when one is added,
 * removed or changed. Starting binds the outputs and takes in their first events on the caller's
 * thread, with notices held back. From then on a watch thread dispatches the events, and the
 * listeners, and so the callback, run there. The output list and the manager pass to that thread
 * without a lock, because the caller touches them again only after the thread is joined.
 */
#include "platform/desktop/wayland_output_watch.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/failure_of.hpp"
#include "common/result.hpp"
#include "platform/desktop/watch_thread.hpp"
#include "platform/desktop/wayland_outputs.hpp"
#include "xdg-output-unstable-v1-client.h"

namespace tovanel {

namespace {

class WaylandOutputWatch;

// Its address is the listeners' user data, so it is kept behind a unique_ptr and stays put when
// the vector grows. The logical output is destroyed before the wl_output it was made from.
struct WatchedOutput {
  WaylandOutputWatch* watch = nullptr;
  std::uint32_t id = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* logical = nullptr;
  ~WatchedOutput() {
    if (logical != nullptr) zxdg_output_v1_destroy(logical);
    if (output != nullptr) wl_output_destroy(output);
  }
};

class WaylandOutputWatch final : public MonitorChangeWatch {
 public:
  WaylandOutputWatch(WaylandConnection connection, MonitorsChanged changed)
      : connection_(std::move(connection)), changed_(std::move(changed)) {}
  // The order matters: the thread goes first, as it may be dispatching to these objects, then the
  // proxies. The connection is a member, so it disconnects only after this body, while the proxies
  // need it alive.
  ~WaylandOutputWatch() override {
    thread_.reset();
    outputs_.clear();
    if (manager_ != nullptr) zxdg_output_manager_v1_destroy(manager_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
  }

  // The outputs there are and their first events, taken in before the
  // thread starts: only what comes after them is a change.
  Result<void, std::string> start() {
    wl_display* display = connection_.display();
    registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The first trip brings the globals, whose handlers bind the outputs; the second brings the
    // events of the objects bound during the first.
    for (int trip = 0; trip < 2; ++trip) {
      if (auto answered = connection_.roundtrip(); !answered) return answered;
    }
    // Set before the thread exists, so the thread sees it without an atomic.
    armed_ = true;
    // Events already queued would not make the descriptor readable, so they are dispatched before
    // each wait, and requests made by the handlers are flushed then too. Either callback returns
    // false once the connection fails, which ends the thread.
    thread_ = std::make_unique<WatchThread>(WatchThread::Source{
        wl_display_get_fd(display),
        [display] {
          return wl_display_dispatch_pending(display) >= 0 && wl_display_flush(display) >= 0;
        },
        [display] { return wl_display_dispatch(display) >= 0; }});
    if (!thread_->running()) return std::unexpected("no thread could be made for the watch");
    return {};
  }

 private:
  // Once armed, this runs on the watch thread, so `changed_` must not destroy the watch: the
  // destructor would join the thread it is running on.
  void notice() {
    if (armed_) changed_();
  }

  void follow_logical(WatchedOutput& output) {
    // The compositor may announce outputs and the manager in either order. An output that comes
    // first is skipped here and caught up when the manager arrives; the second test keeps it from
    // getting two logical outputs.
    if (manager_ == nullptr || output.logical != nullptr) return;
    output.logical = zxdg_output_manager_v1_get_xdg_output(manager_, output.output);
    zxdg_output_v1_add_listener(output.logical, &kLogicalListener, &output);
  }

  void global(wl_registry* registry, std::uint32_t id, std::string_view name,
              std::uint32_t version) {
    if (name == wl_output_interface.name) {
      auto output = std::make_unique<WatchedOutput>();
      output->watch = this;
      output->id = id;
      // Binding above the announced version is a protocol error, and above 4 could bring events
      // the listener has no entry for: an announced 3 binds 3, a 5 binds 4.
      output->output = static_cast<wl_output*>(
          wl_registry_bind(registry, id, &wl_output_interface, std::min(version, 4u)));
      wl_output_add_listener(output->output, &kOutputListener, output.get());
      follow_logical(*output);
      outputs_.push_back(std::move(output));
      notice();
    } else if (name == zxdg_output_manager_v1_interface.name && manager_ == nullptr) {
      manager_ = static_cast<zxdg_output_manager_v1*>(
          wl_registry_bind(registry, id, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
      for (auto& output : outputs_) follow_logical(*output);
    }
  }

  void global_remove(std::uint32_t id) {
    const auto gone = std::ranges::find(outputs_, id, &WatchedOutput::id);
    // Removal is reported for globals of every kind, so an id that is no output's is passed over.
    if (gone == outputs_.end()) return;
    outputs_.erase(gone);
    notice();
  }

  static constexpr wl_registry_listener kRegistryListener = {
      .global =
          [](void* data, wl_registry* registry, std::uint32_t id, const char* interface,
             std::uint32_t version) {
            static_cast<WaylandOutputWatch*>(data)->global(registry, id, interface, version);
          },
      .global_remove =
          [](void* data, wl_registry*, std::uint32_t id) {
            static_cast<WaylandOutputWatch*>(data)->global_remove(id);
          },
  };
  // libwayland aborts on an event whose entry is null, so the ignored events need empty handlers.
  // Acting on `done` alone gives one notice for a group of changes.
  static constexpr wl_output_listener kOutputListener = {
      .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, const char*, const char*, std::int32_t) {},
      .mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
      .done = [](void* data, wl_output*) { static_cast<WatchedOutput*>(data)->watch->notice(); },
      .scale = [](void*, wl_output*, std::int32_t) {},
      .name = [](void*, wl_output*, const char*) {},
      .description = [](void*, wl_output*, const char*) {},
  };
  // Before version 3 an xdg-output's changes end in its own `done`; since,
  // in its wl_output's.
  static constexpr zxdg_output_v1_listener kLogicalListener = {
      .logical_position = [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {},
      .logical_size = [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {},
      .done = [](void* data,
                 zxdg_output_v1*) { static_cast<WatchedOutput*>(data)->watch->notice(); },
      .name = [](void*, zxdg_output_v1*, const char*) {},
      .description = [](void*, zxdg_output_v1*, const char*) {},
  };

  WaylandConnection connection_;
  MonitorsChanged changed_;
  wl_registry* registry_ = nullptr;
  zxdg_output_manager_v1* manager_ = nullptr;
  std::vector<std::unique_ptr<WatchedOutput>> outputs_;
  bool armed_ = false;
  std::unique_ptr<WatchThread> thread_;
};

}  // namespace

Result<std::unique_ptr<MonitorChangeWatch>, DesktopError> watch_wayland_outputs(
    const std::optional<std::string>& socket, MonitorsChanged changed,
    std::chrono::milliseconds answer_limit) {
  auto connection = TRY(WaylandConnection::open(socket, answer_limit));
  auto watch = std::make_unique<WaylandOutputWatch>(std::move(connection), std::move(changed));
  // On failure the watch is destroyed on return, which releases whatever `start` had made by then.
  if (auto started = watch->start(); !started) {
    return std::unexpected(
        DesktopError{std::string(kMonitorWatchFailed), std::move(started.error())});
  }
  return watch;
}

}  // namespace tovanel
