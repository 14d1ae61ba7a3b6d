/*
 * Queues tasks as one-shot GLib idle sources, each owning its task until delete_task frees it, and
 * drains the queue when the shell stops.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

namespace tovanel {
namespace {

gboolean run_task_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to_main(std::function<void()> task) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &run_task_once, new std::function<void()>(std::move(task)),
                        &delete_task);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void MainThreadCalls::stop() {
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
  }
  // A call that found accepting_ true posted under the same lock, so this drain wakes its waiting
  // thread.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace tovanel
