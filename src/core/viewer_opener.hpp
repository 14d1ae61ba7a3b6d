#pragma once
// Opens a picture in the viewer window: for a file given at start and for a
// file handed over by a second start.
#include <string>

namespace tovanel {

// Implemented by ViewerWindowOpener (viewer/viewer_commands); tests use
// RecordingViewer (tests/fakes/recording_tray.hpp).
class ViewerOpener {
 public:
  virtual ~ViewerOpener() = default;
  // The outcome is the viewer's own business; callers do not act on it.
  virtual void open_viewer_for_path(const std::string& path) = 0;
};

}  // namespace tovanel
