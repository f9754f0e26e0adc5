#pragma once
// Test support: a private X server (Xvfb) for tests that need a real
// display. It picks a free display number itself; the server is stopped and
// reaped when the object goes. When Xvfb is not installed, Start says so and
// the test skips.
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace vz {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts a 1280x1024x24 screen (or the size given); false (with `why`) when
  // Xvfb is missing or did not come up within ten seconds as an idle machine
  // counts them (a loaded machine stretches them, LoadFollowingDeadline).
  bool Start(std::string* why, int width = 1280, int height = 1024);
  // A desktop of two or more monitors side by side (one head: Start): Xephyr
  // with a screen a head and Xinerama joining them, nested in a private
  // Xvfb (Xvfb itself gives one monitor only); display() is Xephyr's. False
  // (with `why`) when Xephyr is missing ("not installed") or a server did
  // not come up. Both servers go with the object.
  bool StartWithHeads(std::string* why, const std::vector<Size>& heads);
  int pid() const { return pid_; }
  // ":N", for XOpenDisplay or $DISPLAY.
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
  int host_pid_ = -1;  // the Xvfb that Xephyr shows its heads in
  std::string host_display_;
};

}  // namespace vz
