#pragma once
#include <string>
#include <vector>

namespace tovanel {

// The viewer's current file and its playlist.
struct ViewerSession {
  std::string current_path;
  std::vector<std::string> playlist;
};

}  // namespace tovanel
