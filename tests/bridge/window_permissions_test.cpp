#include "bridge/window_permissions.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(WindowPermissions, GrantsByExactLabel) {
  const struct {
    const char* label;
    const char* command;
    bool allowed;
  } cases[] = {
      // Own commands pass from every window, screensavers included.
      {"screensaver-0", "verify_screensaver_pin", true},
      {"main2", "get_bootstrap", true},
      {"main", "plugin:event|listen", true},
      {"main", "plugin:app|version", true},
      {"main", "plugin:dialog|open", true},
      {"main", "plugin:updater|check", true},
      {"main", "plugin:process|restart", true},
      {"main", "plugin:window|close", false},
      {"main", "plugin:window|destroy", false},
      {"main", "plugin:process|exit", false},
      {"main", "plugin:dialog|save", false},
      {"viewer", "plugin:window|close", true},
      {"viewer", "plugin:window|destroy", true},
      {"viewer", "plugin:event|unlisten", true},
      {"viewer", "plugin:updater|check", false},
      {"viewer", "plugin:app|version", false},
      {"screensaver-0", "plugin:event|listen", false},
      {"screensaver-1", "plugin:window|destroy", false},
      {"main2", "plugin:event|listen", false},
      {"xviewer", "plugin:window|close", false},
      {"", "plugin:event|listen", false},
  };
  for (const auto& c : cases) {
    const auto result = check_window_permission(c.label, c.command);
    EXPECT_EQ(result.has_value(), c.allowed) << c.label << " " << c.command;
    if (!c.allowed && !result) {
      EXPECT_EQ(result.error(), std::string("Command ") + c.command + " not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace tovanel
