#include "bridge/command_entry.hpp"

namespace tovanel {

std::string JoinFailure::text(const JoinError& error) const {
  if (code.empty()) return error.description;
  return command_error_to_json(CommandError(code).with_param("error", error.description));
}

}  // namespace tovanel
