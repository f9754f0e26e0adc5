#pragma once
// Counts the X errors of one connection on the calling thread while a trap
// is alive, so a failed request (a shared-memory attach the server refuses,
// a window that vanished) is a result instead of a log line. Errors of
// other connections, and of this connection's requests made before the
// trap, go on to the handler that was there before.
//
// The trap waits on the server only where something is still unanswered:
// after a request with a reply (an image read) its errors are in already,
// so a trap round one such request costs no round trip of its own.
// Platform-internal: includes Xlib.
#include <X11/Xlib.h>

namespace vz {

class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
  // Waits for the server (unless every request made is answered), then
  // whether any request since the trap failed.
  bool Failed();

 private:
  Display* display_;
  Display* previous_display_;
  int previous_errors_;
  unsigned long previous_first_;
};

}  // namespace vz
