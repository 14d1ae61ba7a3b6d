/*
 * Turns a pool join error into the page's rejection, branching on an empty code.
 */
#include "bridge/command_entry.hpp"

namespace tovanel {

CommandError JoinFailure::error(const JoinError& join) const {
  if (code.empty()) return CommandError::plain(join.description);
  return CommandError(code).with_param("error", join.description);
}

}  // namespace tovanel
