#pragma once
// The heads of an X server that joins its screens with Xinerama (a nested
// server, an older multi-head set-up). Such a server tells RandR of its first
// screen's monitor only, so where RandR lists fewer than two monitors the
// heads are the desktop's monitors. Any thread that owns the connection.
#include <X11/Xlib.h>

#include <vector>

namespace vz {

struct XineramaHead {
  int number = 0;  // the server's screen number
  int x = 0;       // in root-window coordinates
  int y = 0;
  int width = 0;
  int height = 0;
};

// Two or more heads, in the server's order; empty when Xinerama is not
// active or joins a single head.
std::vector<XineramaHead> ReadXineramaHeads(Display* display);

}  // namespace vz
