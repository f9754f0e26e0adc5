#include "platform/ui/x11_error_trap.h"

#include <atomic>
#include <mutex>

#include "platform/platform_log.h"

namespace vz {
namespace {

thread_local Display* g_trapped = nullptr;
thread_local int g_errors = 0;
// The first request of the innermost trap: earlier requests' errors are not its.
thread_local unsigned long g_first_request = 0;
std::atomic<int (*)(Display*, XErrorEvent*)> g_previous{nullptr};

int CountTrappedError(Display* display, XErrorEvent* error) {
  if (display == g_trapped && error->serial >= g_first_request) {
    ++g_errors;
    return 0;
  }
  if (auto previous = g_previous.load()) return previous(display, error);
  PlatformLog("X error %d (request %d)", error->error_code, error->request_code);
  return 0;
}

// Waits for the server only when a request made on `display` is still
// unanswered: an answered request's errors have come in before its answer.
void SyncIfUnanswered(Display* display) {
  if (NextRequest(display) - 1 != LastKnownRequestProcessed(display)) XSync(display, False);
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display_(display), previous_display_(g_trapped), previous_errors_(g_errors), previous_first_(g_first_request) {
  // One handler for the process, never swapped back (which would race with
  // other threads); put back in front when a window system opened later
  // replaced it, with the replacement kept as the one errors of other
  // connections go on to.
  static std::mutex lock;
  {
    std::lock_guard<std::mutex> guard(lock);
    int (*current)(Display*, XErrorEvent*) = XSetErrorHandler(CountTrappedError);
    if (current != CountTrappedError) g_previous = current;
  }
  // An outer trap counts its own requests' errors: they come in first.
  if (previous_display_ != nullptr) SyncIfUnanswered(previous_display_);
  g_trapped = display_;
  g_errors = 0;
  g_first_request = NextRequest(display_);
}

X11ErrorTrap::~X11ErrorTrap() {
  SyncIfUnanswered(display_);
  g_trapped = previous_display_;
  g_errors = previous_errors_;
  g_first_request = previous_first_;
}

bool X11ErrorTrap::Failed() {
  SyncIfUnanswered(display_);
  return g_errors != 0;
}

}  // namespace vz
