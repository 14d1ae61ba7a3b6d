#include "common/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace tovanel {

void name_this_thread(std::string_view name) {
  const std::string kept(name.substr(0, 15));
  (void)pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace tovanel
