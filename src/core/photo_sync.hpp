#pragma once
// The synchronisation run as the rest of the program starts it: after a
// sign-in, a restored sign-in and a page's request.
namespace tovanel {

struct AppContext;

// Implemented by BackgroundPhotoSync (sync/photo_sync_task); tests use
// RecordingPhotoSync (tests/fakes).
class PhotoSyncControl {
 public:
  virtual ~PhotoSyncControl() = default;
  // Starts a run in the background unless the in-memory state's device type
  // is 2 or its synchronisation is switched off; true when a run started.
  // Returns at once, without the state lock held.
  virtual bool trigger_photo_sync(AppContext& app) = 0;
};

}  // namespace tovanel
