#pragma once
// Change reports from the display server: the watch hears which parts of the
// screen were drawn and calls `on_damage` when any of them meets the watched
// area. The first drawing after a quiet spell is reported at once; drawing
// within `hold_ms` of the last report is reported when that hold ends, never
// dropped (damage_hold.h), so a burst of small drawings makes one report;
// unless a TakeDamage took it meanwhile, which the caller's round then reads. The
// hold is a few ms, well inside a display frame: the watch does not pace the
// caller's reads of the screen. The capture paces them by its own work: it
// runs one round at a time, a report during a round asks for one more round
// right after it, and a send backlog stops rounds.
//
// Threading: the watch runs a thread of its own with a connection of its
// own; `on_damage` is called on that thread and must only post or signal.
// SetArea and the destructor may be called from any one thread; the
// destructor joins the watch's thread, after which no call comes.
// TakeDamage may be called from any thread.
// Failure: null (with a log line) when the display cannot be opened or has no
// DAMAGE extension; the caller then hears of no changes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/damage_rects.h"
#include "platform/screen/screen_source.h"

namespace vz {

class ScreenDamageWatch {
 public:
  virtual ~ScreenDamageWatch() = default;
  // The parts of the screen (root coordinates) whose changes count; empty:
  // none count. Takes effect for the reports read after it.
  virtual void SetArea(std::vector<ScreenRect> area) = 0;
  // Reports passed on so far (for tests and diagnostics).
  virtual uint64_t reports() const = 0;
  // Reports not passed on because TakeDamage took their drawing while they
  // were held: the round that took it reads it, and a round more would wake
  // the caller for nothing (for tests and diagnostics).
  virtual uint64_t reports_spared() const { return 0; }
  // The drawn rectangles (root coordinates) that met the area since the last
  // call, merged into at most kMaxDamageRects boxes, and forgets them. Empty
  // when nothing was drawn or the watch cannot tell where. Any thread.
  virtual std::vector<ScreenRect> TakeDamage() { return {}; }
};

// The default hold: a burst of small drawings (a clock and a window moved in
// one change) within it makes one report; a quarter of a 60 Hz frame at most.
inline constexpr int kDamageHoldMs = 3;

struct ScreenDamageOptions {
  std::string display;           // empty: $DISPLAY
  int hold_ms = kDamageHoldMs;   // reports within this of the last wait for its end; 0 or less: 1
};

// Hears drawing done after it returns: the screen as it was when the watch
// was made is the caller's to read whole.
std::unique_ptr<ScreenDamageWatch> WatchScreenDamage(const ScreenDamageOptions& options,
                                                     std::function<void()> on_damage);

}  // namespace vz
