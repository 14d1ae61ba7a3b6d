#pragma once
// Registering the program to start with the desktop login, as the set-up step
// and the sign-in ask for it.
#include <expected>
#include <string>

namespace tovanel {

class AutostartService {
 public:
  virtual ~AutostartService() = default;
  virtual std::expected<void, std::string> enable() = 0;
};

}  // namespace tovanel
