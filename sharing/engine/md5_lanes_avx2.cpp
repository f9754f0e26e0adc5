// The 8-lane MD5 kernel. This unit alone is built with -mavx2; the dispatch
// calls it only when the processor has AVX2.
#include <immintrin.h>

#include "sharing/engine/md5_lanes_body_inl.h"

namespace {

// Maps the operations Digest needs onto 256-bit AVX2 integer instructions, one 32-bit lane per
// block.
struct V256 {
  using Reg = __m256i;
  static constexpr int kLanes = 8;
  static Reg Set1(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static Reg Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint32_t* p, Reg x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
  static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  static Reg AndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
  // AVX2 has no 32-bit rotate, so a left rotate is two shifts ORed together; s comes from kShift
  // (4 to 23), so neither shift count is 0 or 32.
  static Reg Rotl(Reg x, int s) { return _mm256_or_si256(_mm256_slli_epi32(x, s), _mm256_srli_epi32(x, 32 - s)); }
  // Adds position to each lane's block offset and loads one unaligned 32-bit word per lane; scale
  // 1 makes the indices byte offsets, which must stay below 2^31 as signed 32-bit values.
  static Reg Gather(const uint8_t* frame, Reg lanes, int32_t position) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(frame), _mm256_add_epi32(lanes, _mm256_set1_epi32(position)),
                                  1);
  }
};

}  // namespace

void Md5LanesAvx2(const uint8_t* frame, const int32_t* offsets, const Md5BlockLayout& layout, uint8_t (*out)[16]) {
  md5_lanes_inl::Digest<V256>(frame, offsets, layout, out);
}
