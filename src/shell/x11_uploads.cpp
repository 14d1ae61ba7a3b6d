// The program's X connection offers cairo no MIT-SHM, so what GTK and WebKit
// draw to X windows goes to the server over the socket.
//
// With the extension, cairo uploads through one shared segment of 64 MB per
// display and never hands back a page of it it has touched. A full-window
// upload that finds the previous one still in flight takes another 8 MB block,
// so a shown main window held two copies of itself (12 MB at 1600 × 950), and
// each larger window or busier moment adds to that for the rest of the run. The
// windows' pixels stay on the server as before; only the hand-over changes.
//
// cairo asks the connection through this one call, which the executable
// defines in place of libXext's: the dynamic linker finds it here first.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

extern "C" Bool XShmQueryExtension(Display*) {
  return False;
}
