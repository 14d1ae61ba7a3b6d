#include "platform/desktop/x11_connection.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "common/unicode_space.hpp"

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tovanel {

namespace {

XEDataObject display_object(Display* display) {
  XEDataObject object;
  object.display = display;
  return object;
}

// Errors of every request on the connection arrive here first; answering
// "handled" keeps them from the process-wide handler.
int count_error(Display* display, xError* error, XExtCodes* codes, int* ret_code) {
  XExtData* data =
      XFindOnExtensionList(XEHeadOfExtensionList(display_object(display)), codes->extension);
  if (data != nullptr) {
    auto& errors = reinterpret_cast<XConnection::Hooks*>(data->private_data)->errors;
    ++errors.count;
    errors.last_code = error->errorCode;
  }
  *ret_code = 0;
  return 1;
}

// The counter belongs to the XConnection, not to Xlib.
int keep_counter(XExtData*) {
  return 0;
}

// Xlib ends the process when a connection breaks, unless both its I/O error
// handler and the connection's exit handler return. On our connections they
// do: another program may end this client at any moment (a desktop replacing
// the root picture kills the client that kept the one before), and that must
// not take the whole program with it.
void mark_lost(Display*, void* hooks) {
  static_cast<XConnection::Hooks*>(hooks)->lost = true;
}

// The handler that was in place before ours (Xlib's, or GTK's in the shell):
// every other connection keeps it. Set once, under the once_flag.
XIOErrorHandler earlier_io_handler = nullptr;

int on_io_error(Display* display) {
  if (display->exit_handler == &mark_lost) return 0;
  return earlier_io_handler != nullptr ? earlier_io_handler(display) : 0;
}

void hook_io_errors() {
  static std::once_flag once;
  std::call_once(once, [] { earlier_io_handler = XSetIOErrorHandler(&on_io_error); });
}

}  // namespace

Result<XConnection, DesktopError> XConnection::open(const std::optional<std::string>& name) {
  const auto unavailable = [](std::string cause) {
    return std::unexpected(DesktopError{std::string(kNoDesktopConnection), std::move(cause)});
  };
  if (!name || name->empty()) return unavailable("no X display is set");
  hook_io_errors();
  Display* display = XOpenDisplay(name->c_str());
  if (display == nullptr) return unavailable("cannot open X display " + *name);
  auto hooks = std::make_unique<Hooks>();
  XSetIOErrorExitHandler(display, &mark_lost, hooks.get());
  XExtCodes* codes = XAddExtension(display);
  auto* data = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));
  if (codes == nullptr || data == nullptr) {
    std::free(data);
    XCloseDisplay(display);
    return unavailable("out of memory");
  }
  data->number = codes->extension;
  data->private_data = reinterpret_cast<XPointer>(hooks.get());
  data->free_private = &keep_counter;
  XAddToExtensionList(XEHeadOfExtensionList(display_object(display)), data);
  XESetError(display, codes->extension, &count_error);
  return XConnection(display, std::move(hooks));
}

XConnection::XConnection(XConnection&& other) noexcept
    : display_(std::exchange(other.display_, nullptr)), hooks_(std::move(other.hooks_)) {}

XConnection::~XConnection() {
  close();
}

void XConnection::close() {
  if (display_ != nullptr) XCloseDisplay(std::exchange(display_, nullptr));
}

Window XConnection::root() const {
  return DefaultRootWindow(display_);
}

XConnection::Errors XConnection::take_errors() {
  return std::exchange(hooks_->errors, Errors{});
}

bool XConnection::lost() const {
  return hooks_ != nullptr && hooks_->lost;
}

Result<std::vector<NativeMonitor>, DesktopError> list_xrandr_monitors(XConnection& x) {
  int count = 0;
  XRRMonitorInfo* found = XRRGetMonitors(x.display(), x.root(), True, &count);
  if (found == nullptr) return std::unexpected(DesktopError{std::string(kMonitorCountFailed), {}});
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x.display(), x.root());
  std::vector<NativeMonitor> monitors;
  Result<std::vector<NativeMonitor>, DesktopError> result;
  for (int i = 0; i < count; ++i) {
    char* name = XGetAtomName(x.display(), found[i].name);
    if (name == nullptr) {
      result = std::unexpected(
          DesktopError{std::string(kMonitorPathFailed) + std::to_string(i), "unnamed monitor"});
      break;
    }
    const std::string text(name);
    XFree(name);
    if (is_blank(text) || found[i].width <= 0 || found[i].height <= 0) continue;
    NativeMonitor monitor{"xrandr:" + text, found[i].x, found[i].y, found[i].width,
                          found[i].height};
    for (int j = 0; resources != nullptr && j < found[i].noutput; ++j) {
      XRROutputInfo* output = XRRGetOutputInfo(x.display(), resources, found[i].outputs[j]);
      if (output == nullptr) continue;
      if (output->nameLen > 0) monitor.outputs.emplace_back(output->name, output->nameLen);
      XRRFreeOutputInfo(output);
    }
    monitors.push_back(std::move(monitor));
  }
  XRRFreeMonitors(found);
  if (resources != nullptr) XRRFreeScreenResources(resources);
  // An output that went away between the two lists is only left out.
  XSync(x.display(), False);
  x.take_errors();
  if (!result) return result;
  return monitors;
}

std::optional<Pixmap> read_pixmap_property(XConnection& x, const char* name) {
  const Atom property = XInternAtom(x.display(), name, True);
  if (property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(x.display(), x.root(), property, 0, 1, False, AnyPropertyType,
                                      &type, &format, &items, &after, &data);
  std::optional<Pixmap> pixmap;
  // 32-bit property data comes as an array of long.
  if (read == Success && data != nullptr && format == 32 && items == 1) {
    pixmap = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  if (pixmap == Pixmap{0}) return std::nullopt;
  return pixmap;
}

}  // namespace tovanel
