#pragma once
// The start-with-login registration the sign-in asks for: the set-up step's
// enable_autostart, behind the AutostartService the command bodies reach.
#include <expected>
#include <string>
#include <utility>

#include "app/autostart.hpp"
#include "common/result.hpp"

namespace tovanel {

class StartWithLogin final : public AutostartService {
 public:
  explicit StartWithLogin(AutostartDeps deps) : deps_(std::move(deps)) {}

  // The reason of a failure has gone to the deps' error stream already.
  Result<void, std::string> enable() override {
    if (enable_autostart(deps_)) return {};
    return std::unexpected(std::string("start with the desktop login was not enabled"));
  }

 private:
  AutostartDeps deps_;
};

}  // namespace tovanel
