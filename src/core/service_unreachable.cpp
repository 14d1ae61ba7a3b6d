/*
 * Picks the page's error code from the failure's timeout flag alone.
 */
#include "core/service_unreachable.hpp"

namespace tovanel {

CommandError unreachable_service_error(const HttpFailure& failure) {
  return CommandError(failure.timed_out ? kServiceNoAnswer : kServiceUnreachable);
}

}  // namespace tovanel
