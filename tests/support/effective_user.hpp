#pragma once
// This process acting as another user (its effective user and group ids)
// while the guard lives, so that the files it makes are that user's. For a
// test whose desktop programs run as the unprivileged test user and read what
// the program writes, as a user's own desktop reads the user's files.
#include "support/desktop_session.hpp"

namespace tovanel::testing {

class EffectiveUser {
 public:
  explicit EffectiveUser(SessionUser user);
  ~EffectiveUser();
  EffectiveUser(const EffectiveUser&) = delete;
  EffectiveUser& operator=(const EffectiveUser&) = delete;
  // False when the ids could not be taken on; the process then stays as it was.
  bool active() const { return active_; }

 private:
  uid_t uid_;
  gid_t gid_;
  bool active_ = false;
};

}  // namespace tovanel::testing
