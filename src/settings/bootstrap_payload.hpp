#pragma once
// The state the pages render. It grows with the settings and account work.
#include <optional>
#include <string>

namespace tovanel {

struct BootstrapPayload {
  bool signed_in = false;
  bool is_guest = false;
  std::optional<std::string> user_name;
  std::optional<std::string> email;
};

}  // namespace tovanel
