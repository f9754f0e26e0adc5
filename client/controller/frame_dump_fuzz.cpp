// Feeds arbitrary bytes to the frame dump's reader: the header is checked
// against the bytes there are, and the rectangle the dump names as changed is
// copied only when it lies inside the frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/controller/frame_dump_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrameDumpHeader header{};
  std::string why;
  if (!ParseFrameDumpHeader(data, size, &header, &why)) return 0;
  const int64_t left = header.changed_left, top = header.changed_top;
  const int64_t width = static_cast<int64_t>(header.changed_right) - left;
  const int64_t height = static_cast<int64_t>(header.changed_bottom) - top;
  if (width <= 0 || height <= 0 || left + width > header.width || top + height > header.height) return 0;
  std::vector<uint8_t> rect(static_cast<size_t>(width * height * 4));
  CopyFrameDumpRect(data, header, static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                    static_cast<int>(height), rect.data());
  return 0;
}
