#pragma once
// The frame dump's file (docs/sharing.md): a FrameDumpHeader, then `height`
// rows of `width` pixels of 4 bytes (B, G, R, A), top row first, without
// padding; numbers little-endian. The writer keeps the file mapped and
// writes each update's changed rectangle in place (frame_dump.h); readers
// map it too (frame_dump_reader.h).
//
// An update is written under a sequence lock: `writing` is raised to
// `sequence` + 1 before any pixel changes, and `sequence` follows it once the
// rectangle and the header are whole. A copy that began after reading
// `sequence` and ended with `writing` still equal to it holds one whole
// update. A frame of another size goes into a new file renamed over the old.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char kFrameDumpMagic[4] = {'V', 'Z', 'F', 'D'};
inline constexpr uint32_t kFrameDumpVersion = 2;
inline constexpr uint32_t kFrameDumpMaxSide = 16384;

struct FrameDumpHeader {
  char magic[4];            // "VZFD"
  uint32_t version;         // kFrameDumpVersion
  uint32_t width;           // 1 to kFrameDumpMaxSide
  uint32_t height;          // 1 to kFrameDumpMaxSide
  // 0 until a whole update is in; then one more each (a later file of the
  // process, for a new size, goes on from its count: its first is not 1).
  uint32_t sequence;
  uint32_t writing;         // sequence + 1 while an update is written, else sequence
  uint64_t written_us;      // when the last update was written (the writer's monotonic clock)
  uint32_t changed_left;    // the last update's rectangle, right and bottom excluded
  uint32_t changed_top;
  uint32_t changed_right;
  uint32_t changed_bottom;
  uint32_t reserved[4];     // 0
};
static_assert(sizeof(FrameDumpHeader) == 64);

// The fence of the sequence lock: the pixels are copied plainly between the
// reads or writes of `sequence` and `writing`, and the fence keeps them there.
// The thread sanitizer does not model fences (the compiler refuses them under
// it); there only the compiler is held back, which on x86-64, whose loads and
// stores keep their order, is the same.
inline void FrameDumpFence(std::memory_order order) {
#if defined(__SANITIZE_THREAD__)
  std::atomic_signal_fence(order);
#else
  std::atomic_thread_fence(order);
#endif
}

// The bytes of a dump of width x height (64-bit: no overflow for any sides).
inline uint64_t FrameDumpBytes(uint64_t width, uint64_t height) { return sizeof(FrameDumpHeader) + width * height * 4; }

// Checks the dump in `bytes` (`size` of them) and copies its header: the
// magic and version, sides of 1 to kFrameDumpMaxSide, at least one update
// written, and `size` holding the header and every row. False with `why`.
bool ParseFrameDumpHeader(const uint8_t* bytes, size_t size, FrameDumpHeader* header, std::string* why);

// Copies the rectangle at (x, y) of width x height of a dump that
// ParseFrameDumpHeader took into `bgra` (rows of width * 4 bytes); false
// when any of it lies outside the frame.
bool CopyFrameDumpRect(const uint8_t* bytes, const FrameDumpHeader& header, int x, int y, int width, int height,
                       uint8_t* bgra);
