#pragma once
// What GLib's plain log calls say while a test looks, passed on as they were.
#include <glib.h>

#include <mutex>
#include <string>
#include <vector>

namespace tovanel::testing {

class LoggedMessages {
 public:
  LoggedMessages() { g_log_set_default_handler(&LoggedMessages::keep, this); }
  ~LoggedMessages() { g_log_set_default_handler(g_log_default_handler, nullptr); }
  LoggedMessages(const LoggedMessages&) = delete;
  LoggedMessages& operator=(const LoggedMessages&) = delete;

  std::vector<std::string> said() const { return kept(G_LOG_LEVEL_MASK); }
  // What was said at the CRITICAL level, each as "Domain: message".
  std::vector<std::string> criticals() const { return kept(G_LOG_LEVEL_CRITICAL); }

 private:
  struct Message {
    GLogLevelFlags level;
    std::string text;
  };

  static void keep(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
    auto& logged = *static_cast<LoggedMessages*>(self);
    {
      const std::lock_guard lock(logged.mutex_);
      logged.messages_.push_back(
          {level, std::string(domain ? domain : "") + ": " + (message ? message : "")});
    }
    g_log_default_handler(domain, level, message, nullptr);
  }

  std::vector<std::string> kept(int levels) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& message : messages_) {
      if (message.level & levels) texts.push_back(message.text);
    }
    return texts;
  }

  mutable std::mutex mutex_;
  std::vector<Message> messages_;
};

}  // namespace tovanel::testing
