#include "support/effective_user.hpp"

#include <unistd.h>

namespace tovanel::testing {

EffectiveUser::EffectiveUser(SessionUser user) : uid_(::geteuid()), gid_(::getegid()) {
  // The group first: once the user is given up, so is the right to change it.
  if (::setegid(user.gid) != 0) return;
  if (::seteuid(user.uid) != 0) {
    (void)::setegid(gid_);
    return;
  }
  active_ = true;
}

EffectiveUser::~EffectiveUser() {
  if (!active_) return;
  (void)::seteuid(uid_);
  (void)::setegid(gid_);
}

}  // namespace tovanel::testing
