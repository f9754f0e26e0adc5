/*
 * Picks an MD5 lane kernel by the processor's features and checks whether a block layout is within
 * the kernels' reach. Md5LanesKernelOf tests one feature and returns that kernel with its lane
 * count. ActiveMd5Lanes tries the 16-lane kernel before the 8-lane one and keeps the first the
 * processor runs for every later call. Md5LayoutFits is the bound a caller tests before passing
 * offsets to a kernel, since the kernels do no checking of their own.
 */
#include "sharing/engine/md5_lanes.h"

#include <initializer_list>

// The kernels' units (built for their instruction sets).
void Md5LanesAvx2(const uint8_t* frame, const int32_t* offsets, const Md5BlockLayout& layout, uint8_t (*out)[16]);
void Md5LanesAvx512(const uint8_t* frame, const int32_t* offsets, const Md5BlockLayout& layout, uint8_t (*out)[16]);

namespace {

constexpr int64_t kMaxReach = int64_t{1} << 31;  // the kernels' gather offsets are signed 32-bit
constexpr int kAvx2Lanes = 8;
constexpr int kAvx512Lanes = 16;

}  // namespace

// Lanes is zeroed first so every null return leaves it 0, including a value outside the two cases
// that falls out of the switch.
Md5LanesFn Md5LanesKernelOf(Md5LanesKernel kind, int* lanes) {
  *lanes = 0;
  switch (kind) {
    case Md5LanesKernel::kAvx2:
      if (!__builtin_cpu_supports("avx2")) return nullptr;
      *lanes = kAvx2Lanes;
      return Md5LanesAvx2;
    case Md5LanesKernel::kAvx512:
      if (!__builtin_cpu_supports("avx512f")) return nullptr;
      *lanes = kAvx512Lanes;
      return Md5LanesAvx512;
  }
  return nullptr;
}

Md5LanesFn ActiveMd5Lanes(int* lanes) {
  struct Choice {
    Md5LanesFn fn = nullptr;
    int lanes = 0;
  };
  // A function-local static is initialised once, so the feature checks run on the first call only
  // and later calls just read the stored choice.
  static const Choice choice = [] {
    Choice c;
    for (Md5LanesKernel kind : {Md5LanesKernel::kAvx512, Md5LanesKernel::kAvx2}) {
      c.fn = Md5LanesKernelOf(kind, &c.lanes);
      if (c.fn != nullptr) break;
    }
    return c;
  }();
  *lanes = choice.lanes;
  return choice.fn;
}

bool Md5LayoutFits(const Md5BlockLayout& layout, int64_t last_offset) {
  if (layout.row_bytes <= 0 || layout.row_bytes % 4 != 0 || layout.rows <= 0 || layout.stride < layout.row_bytes ||
      last_offset < 0)
    return false;
  // Bounding stride, then rows by kMaxReach / stride, keeps (rows - 1) * stride from overflowing
  // before reach is summed. For example, 128 rows of 512 bytes at stride 7680 from offset 0 reach
  // 127 x 7680 + 512 = 975872.
  if (layout.stride > kMaxReach || layout.rows > kMaxReach / layout.stride) return false;
  const int64_t reach = last_offset + (layout.rows - 1) * layout.stride + layout.row_bytes;
  return reach <= kMaxReach;
}
