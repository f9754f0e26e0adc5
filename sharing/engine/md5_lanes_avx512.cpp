// The 16-lane MD5 kernel. This unit alone is built with -mavx512f; the
// dispatch calls it only when the processor has AVX-512 F.
#include <immintrin.h>

#include "sharing/engine/md5_lanes_body_inl.h"

namespace {

// The zero-masking forms with every lane set compile to the plain
// instructions; the plain forms' "undefined" pass-through trips GCC 12's
// maybe-uninitialized warning.
constexpr __mmask16 kAllLanes = 0xFFFF;

struct V512 {
  using Reg = __m512i;
  static constexpr int kLanes = 16;
  static Reg Set1(uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static Reg Load(const int32_t* p) { return _mm512_loadu_si512(p); }
  static void Store(uint32_t* p, Reg x) { _mm512_storeu_si512(p, x); }
  static Reg Add(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
  static Reg And(Reg a, Reg b) { return _mm512_and_si512(a, b); }
  static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
  static Reg Xor(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
  static Reg AndNot(Reg a, Reg b) { return _mm512_maskz_andnot_epi32(kAllLanes, a, b); }
  static Reg Rotl(Reg x, int s) { return _mm512_maskz_rolv_epi32(kAllLanes, x, _mm512_set1_epi32(s)); }
  static Reg Gather(const uint8_t* frame, Reg lanes, int32_t position) {
    return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAllLanes,
                                        _mm512_add_epi32(lanes, _mm512_set1_epi32(position)), frame, 1);
  }
};

}  // namespace

void Md5LanesAvx512(const uint8_t* frame, const int32_t* offsets, const Md5BlockLayout& layout, uint8_t (*out)[16]) {
  md5_lanes_inl::Digest<V512>(frame, offsets, layout, out);
}
