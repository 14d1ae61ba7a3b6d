#pragma once
#include <string>
#include <vector>

namespace tovanel {

// The viewer's current file and its playlist.
struct ViewerSession {
  std::string current_path;
  std::vector<std::string> playlist;
  friend bool operator==(const ViewerSession&, const ViewerSession&) = default;
};

// {"current": …, "playlist": [...]}, in that order.
std::string viewer_session_json(const ViewerSession& session);

}  // namespace tovanel
