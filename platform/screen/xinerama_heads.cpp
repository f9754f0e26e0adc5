/*
 * Reads Xinerama's screens as heads, skips any without area, and returns them only when two or
 * more remain.
 */
#include "platform/screen/xinerama_heads.h"

#include <X11/extensions/Xinerama.h>

namespace vz {

std::vector<XineramaHead> ReadXineramaHeads(Display* display) {
  std::vector<XineramaHead> heads;
  if (!XineramaIsActive(display)) return heads;
  int count = 0;
  XineramaScreenInfo* info = XineramaQueryScreens(display, &count);
  // A failed query gives null, which the loop and the XFree below both check.
  for (int i = 0; info != nullptr && i < count; ++i) {
    if (info[i].width <= 0 || info[i].height <= 0) continue;
    heads.push_back({info[i].screen_number, info[i].x_org, info[i].y_org, info[i].width, info[i].height});
  }
  if (info != nullptr) XFree(info);
  if (heads.size() < 2) heads.clear();
  return heads;
}

}  // namespace vz
