#include "platform/desktop/mutter_change_watch.hpp"

#include <atomic>
#include <thread>

#include "common/thread_name.hpp"
#include "platform/desktop/session_bus.hpp"

namespace tovanel {

namespace {

constexpr int kMatchRuleWaitMs = 10000;

struct MainContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

class MutterChangeWatch final : public MonitorChangeWatch {
 public:
  MutterChangeWatch(BusConnectionPtr bus, MonitorsChanged changed)
      : bus_(std::move(bus)), changed_(std::move(changed)), context_(g_main_context_new()) {
    // The signal's callback runs in the context that is the thread's
    // default when it is subscribed: the watch's own, iterated on its thread.
    g_main_context_push_thread_default(context_.get());
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), "org.gnome.Mutter.DisplayConfig", "org.gnome.Mutter.DisplayConfig",
        "MonitorsChanged", "/org/gnome/Mutter/DisplayConfig", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &MutterChangeWatch::on_signal, this, nullptr);
    g_main_context_pop_thread_default(context_.get());
    // The bus handles a connection's messages in order: once it answers,
    // the subscription's match rule is in place, and no change after the
    // watch's start goes unheard.
    (void)call_bus_method(
        bus_.get(),
        {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"}, nullptr,
        G_VARIANT_TYPE("(s)"), kMatchRuleWaitMs);
    thread_ = std::thread([this] {
      name_this_thread("monitor-watch");
      while (!stopping_.load()) g_main_context_iteration(context_.get(), TRUE);
    });
  }
  ~MutterChangeWatch() override {
    stopping_.store(true);
    g_main_context_wakeup(context_.get());
    thread_.join();
    g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    // What the unsubscription left to the context (the callback data's end)
    // runs now, before the context goes.
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
  }

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant*, gpointer data) {
    static_cast<MutterChangeWatch*>(data)->changed_();
  }

  BusConnectionPtr bus_;
  MonitorsChanged changed_;
  std::unique_ptr<GMainContext, MainContextUnref> context_;
  guint subscription_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<MonitorChangeWatch>, DesktopError> watch_mutter_monitors(
    const std::optional<std::string>& bus_address, MonitorsChanged changed) {
  auto bus = connect_session_bus(bus_address);
  if (!bus) {
    return std::unexpected(DesktopError{std::string(kMonitorWatchFailed), std::move(bus.error())});
  }
  return std::make_unique<MutterChangeWatch>(std::move(*bus), std::move(changed));
}

}  // namespace tovanel
