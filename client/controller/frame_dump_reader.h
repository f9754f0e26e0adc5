#pragma once
// Reads the attendee's frame dump (frame_dump_layout.h) through a mapping of
// its own, cheap enough to poll every millisecond: an update is told by its
// sequence number, and what is read of it belongs to one whole update (read
// again while the writer is inside one). A file put in place of the one
// mapped (a frame of another size, another writer) is followed.
//
// Failure: false with `why` when there is no dump at the path, it is not a
// dump, shorter than its header says, or still inside its first update.
// Threading: one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/controller/frame_dump_layout.h"

namespace vz {
class MappedFile;
}

class FrameDumpReader {
 public:
  explicit FrameDumpReader(std::string path);
  ~FrameDumpReader();

  // The header of the latest whole update.
  bool Header(FrameDumpHeader* header, std::string* why);
  // The rectangle's pixels (rows of width * 4 bytes, B,G,R,A) of the latest
  // whole update, and that update's header; false also when any of the
  // rectangle lies outside the frame.
  bool ReadRect(int x, int y, int width, int height, std::vector<uint8_t>* bgra, FrameDumpHeader* header,
                std::string* why);

 private:
  // Maps the file at the path when none is mapped or another took its place.
  bool Map(std::string* why);
  template <typename Copy>
  bool ReadWhole(const Copy& copy, FrameDumpHeader* header, std::string* why);

  std::string path_;
  std::unique_ptr<vz::MappedFile> file_;
};

// A frame read back from a dump file.
struct DumpedFrame {
  FrameDumpHeader header{};
  std::vector<uint8_t> bgra;  // width * height * 4
};

// The whole frame of the latest whole update; false with `why` as above.
bool ReadFrameDump(const std::string& path, DumpedFrame* frame, std::string* why);
// Only the header of the latest whole update, cheap enough to poll.
bool ReadFrameDumpHeader(const std::string& path, FrameDumpHeader* header);
