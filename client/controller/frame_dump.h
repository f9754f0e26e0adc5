#pragma once
// A diagnostic of the attendee's side: the rebuilt frame of the first shared
// monitor kept in a file as it changes, so that a test, the local meeting
// demonstration or a user diagnosing a meeting can compare what an attendee
// rebuilt with the presenter's screen. VelzarHub has no attendee view window
// of its own; this is the least that makes the rebuilt frame visible from
// outside.
//
// Off unless the environment names a file in "VZ_SHARE_FRAME_DUMP". The file
// (frame_dump_layout.h) stays mapped: every update writes its changed
// rectangle in place at once, with the next sequence number, so its cost
// follows what changed and readers (frame_dump_reader.h) can see every
// update. The first update after a monitor is shared writes the whole frame;
// a frame of another size gets a new file, renamed over the old one, so a
// reader never sees half a frame. Failures are logged, and the dump then
// tries again at the next update. UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "contracts/capture_records.h"

namespace vz {
class MappedFile;
}

class CFrameDump {
 public:
  // Reads the environment once; `path` empty means off.
  CFrameDump();
  explicit CFrameDump(std::string path);
  ~CFrameDump();

  bool enabled() const { return !path_.empty(); }
  void Shared(const MonitorInfo* monitor, const uint8_t* pixels);
  void Unshared(const MonitorInfo* monitor);
  // Writes `rect` of the frame (monitor coordinates, cut to the frame; null:
  // all of it) at once; `now_us` is the monotonic clock.
  void Updated(const MonitorInfo* monitor, const VzRect* rect, uint64_t now_us);
  // The session's frames go without a word (a stopped engine frees them and
  // tells the client nothing): the frame is let go, so the next session's
  // first shared monitor is written. The file keeps the last update.
  void Forget();

 private:
  // A file for the frame's size, mapped; false (logged) when none can be made.
  bool Open();

  std::string path_;
  int32_t monitor_id_ = -1;
  int width_ = 0;
  int height_ = 0;
  const uint8_t* pixels_ = nullptr;
  bool whole_due_ = true;  // the next update writes the whole frame
  uint32_t sequence_ = 0;
  std::unique_ptr<vz::MappedFile> file_;
};
