#pragma once
// Names the calling thread as ps, top and /proc show it, so that what a
// resting program's threads cost can be told apart. Linux keeps 15 bytes.
#include <string_view>

namespace tovanel {

void name_this_thread(std::string_view name);

}  // namespace tovanel
