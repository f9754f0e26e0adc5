#pragma once
// MD5 of several blocks of one frame at once, one block a vector lane: the
// keys of a round's changed blocks hashed together instead of one after
// another. The digests are MD5's own (the same bytes as CMd5Digest over the
// same message); only the order of the work differs.
//
// A message is the 8-byte prefix, then `rows` rows of `row_bytes` bytes,
// each row `stride` bytes after the one before; every block of one call has
// the same layout and starts `offsets[i]` bytes into the frame. The caller
// keeps every byte read inside the frame (offsets[i] + (rows - 1) x stride +
// row_bytes at most its size) and below 2^31 bytes from its start.
//
// Kernels: AVX2 (8 lanes) and AVX-512 F (16 lanes), chosen once at run time;
// a processor with neither has no kernel and the caller digests block by
// block. Threads: any; the kernels are pure functions.
#include <cstddef>
#include <cstdint>

struct Md5BlockLayout {
  uint32_t prefix[2] = {0, 0};  // the message's first 8 bytes, as little-endian words
  int32_t row_bytes = 0;        // a multiple of 4, more than 0
  int32_t rows = 0;             // more than 0
  int64_t stride = 0;           // bytes from one row's start to the next
};

// Digests `lanes` blocks (the kernel's lane count; a caller with fewer blocks
// repeats one) into out[0 .. lanes).
using Md5LanesFn = void (*)(const uint8_t* frame, const int32_t* offsets, const Md5BlockLayout& layout,
                            uint8_t (*out)[16]);

enum class Md5LanesKernel { kAvx2, kAvx512 };

// The kernel of that kind and its lane count, or null (lanes 0) when this
// processor cannot run it.
Md5LanesFn Md5LanesKernelOf(Md5LanesKernel kind, int* lanes);
// The widest kernel this processor runs (chosen on the first call), or null
// with lanes 0 when it runs none.
Md5LanesFn ActiveMd5Lanes(int* lanes);

// Whether a layout can be hashed by a kernel: sizes as above, and every
// byte within 2^31 of the frame's start for offsets up to `last_offset`.
bool Md5LayoutFits(const Md5BlockLayout& layout, int64_t last_offset);
