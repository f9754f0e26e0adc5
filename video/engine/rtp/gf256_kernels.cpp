#include "video/engine/rtp/gf256_kernels.h"

#include <immintrin.h>

#include <algorithm>

#include "video/engine/rtp/gf256.h"

namespace vz::rtp {

void BuildGfNibbleTables(const uint8_t* coefficients, int count, uint8_t* tables) {
  const Gf256Tables& gf = Gf256();
  for (int i = 0; i < count; ++i) {
    const uint8_t* row = gf.mul[coefficients[i]];
    uint8_t* t = tables + static_cast<size_t>(i) * kGfNibbleTableBytes;
    for (int x = 0; x < 16; ++x) {
      t[x] = row[x];
      t[16 + x] = row[x << 4];
    }
  }
}

void GfMulAdd(uint8_t* dst, const uint8_t* src, uint8_t c, size_t length) {
  if (c == 0) return;
  const uint8_t* row = Gf256().mul[c];
  size_t j = 0;
  for (; j + 16 <= length; j += 16) {
    for (size_t u = 0; u < 16; ++u) dst[j + u] ^= row[src[j + u]];
  }
  for (; j < length; ++j) dst[j] ^= row[src[j]];
}

namespace {

// The scalar dot product over [from, length): one multiplication-table row
// per coefficient.
void ScalarDotRange(const uint8_t* coefficients, int sources, int rows, const uint8_t* const* src,
                    uint8_t* const* dst, size_t from, size_t length) {
  const Gf256Tables& gf = Gf256();
  for (int r = 0; r < rows; ++r) {
    uint8_t* out = dst[r];
    const uint8_t* first = gf.mul[coefficients[r * sources]];
    for (size_t j = from; j < length; ++j) out[j] = first[src[0][j]];
    for (int i = 1; i < sources; ++i) {
      const uint8_t c = coefficients[r * sources + i];
      if (c == 0) continue;
      const uint8_t* row = gf.mul[c];
      const uint8_t* in = src[i];
      for (size_t j = from; j < length; ++j) out[j] ^= row[in[j]];
    }
  }
}

void ScalarDot(const uint8_t* coefficients, const uint8_t*, int sources, int rows,
               const uint8_t* const* src, uint8_t* const* dst, size_t length) {
  ScalarDotRange(coefficients, sources, rows, src, dst, 0, length);
}

// A kernel's loop for a fixed number of rows over [0, length).
using RowsFn = void (*)(const uint8_t* tables, int sources, const uint8_t* const* src,
                        uint8_t* const* dst, size_t length);
// Rows of one pass in the SSSE3 and AVX2 kernels: the accumulators of four
// fill their 16 vector registers.
constexpr int kRowsA16RegisterPass = 4;

// The rows' and vectors' loops are unrolled so that the accumulators stay in
// registers (GCC's -O2 keeps them on the stack otherwise).
//
// The vector kernels write each output byte from the sources alone (never
// reading what they wrote), so a block may be computed twice: a length that
// is no multiple of the vector ends with one whole block that ends at
// `length` and overlaps the one before it, instead of a byte-by-byte tail.

// One 16-byte block of each of the R rows at offset j.
template <int R>
__attribute__((target("ssse3"))) inline void Ssse3Block(const uint8_t* tables, int sources,
                                                        const uint8_t* const* src,
                                                        uint8_t* const* dst, size_t j) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  __m128i acc[R];
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r) acc[r] = _mm_setzero_si128();
  for (int i = 0; i < sources; ++i) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[i] + j));
    const __m128i lo = _mm_and_si128(s, mask);
    const __m128i hi = _mm_and_si128(_mm_srli_epi64(s, 4), mask);
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
      const uint8_t* t = tables + (static_cast<size_t>(r) * sources + i) * kGfNibbleTableBytes;
      const __m128i tlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
      const __m128i thi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16));
      acc[r] = _mm_xor_si128(acc[r], _mm_xor_si128(_mm_shuffle_epi8(tlo, lo),
                                                   _mm_shuffle_epi8(thi, hi)));
    }
  }
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[r] + j), acc[r]);
}

// Assumes length >= 16.
template <int R>
__attribute__((target("ssse3"))) void Ssse3DotRows(const uint8_t* tables, int sources,
                                                   const uint8_t* const* src, uint8_t* const* dst,
                                                   size_t length) {
  size_t j = 0;
  for (; j + 16 <= length; j += 16) Ssse3Block<R>(tables, sources, src, dst, j);
  if (j < length) Ssse3Block<R>(tables, sources, src, dst, length - 16);
}

// Ssse3DotRows for 1 .. kRowsA16RegisterPass rows, at index rows - 1.
constexpr RowsFn kSsse3Rows[] = {Ssse3DotRows<1>, Ssse3DotRows<2>, Ssse3DotRows<3>, Ssse3DotRows<4>};

void Ssse3Dot(const uint8_t* coefficients, const uint8_t* tables, int sources, int rows,
              const uint8_t* const* src, uint8_t* const* dst, size_t length) {
  if (length < 16) {
    ScalarDotRange(coefficients, sources, rows, src, dst, 0, length);
    return;
  }
  for (int r = 0; r < rows; r += kRowsA16RegisterPass) {
    const uint8_t* t = tables + static_cast<size_t>(r) * sources * kGfNibbleTableBytes;
    kSsse3Rows[std::min(rows - r, kRowsA16RegisterPass) - 1](t, sources, src, dst + r, length);
  }
}

// One 32-byte block (V = 1) or two (V = 2) of each of the R rows at offset j:
// each row's two nibble tables are loaded once for the V vectors of a source.
template <int R, int V>
__attribute__((target("avx2"))) inline void Avx2Blocks(const uint8_t* tables, int sources,
                                                       const uint8_t* const* src,
                                                       uint8_t* const* dst, size_t j) {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  __m256i acc[R][V];
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r)
    #pragma GCC unroll 8
    for (int v = 0; v < V; ++v) acc[r][v] = _mm256_setzero_si256();
  for (int i = 0; i < sources; ++i) {
    __m256i lo[V];
    __m256i hi[V];
    #pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[i] + j + 32 * v));
      lo[v] = _mm256_and_si256(s, mask);
      hi[v] = _mm256_and_si256(_mm256_srli_epi64(s, 4), mask);
    }
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
      const uint8_t* t = tables + (static_cast<size_t>(r) * sources + i) * kGfNibbleTableBytes;
      const __m256i tlo =
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
      const __m256i thi =
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16)));
      #pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        acc[r][v] = _mm256_xor_si256(acc[r][v], _mm256_xor_si256(_mm256_shuffle_epi8(tlo, lo[v]),
                                                                 _mm256_shuffle_epi8(thi, hi[v])));
      }
    }
  }
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r)
    #pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[r] + j + 32 * v), acc[r][v]);
}

// Assumes length >= 16.
template <int R>
__attribute__((target("avx2"))) void Avx2DotRows(const uint8_t* tables, int sources,
                                                 const uint8_t* const* src, uint8_t* const* dst,
                                                 size_t length) {
  if (length < 32) {
    Ssse3Block<R>(tables, sources, src, dst, 0);
    if (length > 16) Ssse3Block<R>(tables, sources, src, dst, length - 16);
    return;
  }
  size_t j = 0;
  for (; j + 64 <= length; j += 64) Avx2Blocks<R, 2>(tables, sources, src, dst, j);
  if (j + 32 <= length) {
    Avx2Blocks<R, 1>(tables, sources, src, dst, j);
    j += 32;
  }
  if (j < length) Avx2Blocks<R, 1>(tables, sources, src, dst, length - 32);
}

// Avx2DotRows for 1 .. kRowsA16RegisterPass rows, at index rows - 1.
constexpr RowsFn kAvx2Rows[] = {Avx2DotRows<1>, Avx2DotRows<2>, Avx2DotRows<3>, Avx2DotRows<4>};

void Avx2Dot(const uint8_t* coefficients, const uint8_t* tables, int sources, int rows,
             const uint8_t* const* src, uint8_t* const* dst, size_t length) {
  if (length < 16) {
    ScalarDotRange(coefficients, sources, rows, src, dst, 0, length);
    return;
  }
  for (int r = 0; r < rows; r += kRowsA16RegisterPass) {
    const uint8_t* t = tables + static_cast<size_t>(r) * sources * kGfNibbleTableBytes;
    kAvx2Rows[std::min(rows - r, kRowsA16RegisterPass) - 1](t, sources, src, dst + r, length);
  }
}

// Masks of every lane. The zero-masking forms of the shift and the broadcast
// with every lane set compile to the plain instructions; the plain forms'
// "undefined" pass-through trips GCC 12's maybe-uninitialized warning.
constexpr __mmask8 kAllLanes64 = 0xFF;
constexpr __mmask16 kAllLanes32 = 0xFFFF;

// V 64-byte blocks of each of the R rows at offset j; with kMasked, one block
// of which only the bytes in `mask` are read and written (the loads of the
// others do not fault), so any length needs no tail of its own.
template <int R, int V, bool kMasked>
__attribute__((target("avx512f,avx512bw"))) inline void Avx512Blocks(
    const uint8_t* tables, int sources, const uint8_t* const* src, uint8_t* const* dst, size_t j,
    __mmask64 mask) {
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  __m512i acc[R][V];
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r)
    #pragma GCC unroll 8
    for (int v = 0; v < V; ++v) acc[r][v] = _mm512_setzero_si512();
  for (int i = 0; i < sources; ++i) {
    __m512i lo[V];
    __m512i hi[V];
    #pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      const uint8_t* p = src[i] + j + 64 * v;
      const __m512i s = kMasked ? _mm512_maskz_loadu_epi8(mask, p) : _mm512_loadu_si512(p);
      lo[v] = _mm512_and_si512(s, nibble);
      hi[v] = _mm512_and_si512(_mm512_maskz_srli_epi64(kAllLanes64, s, 4), nibble);
    }
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
      const uint8_t* t = tables + (static_cast<size_t>(r) * sources + i) * kGfNibbleTableBytes;
      const __m512i tlo = _mm512_maskz_broadcast_i32x4(
          kAllLanes32, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
      const __m512i thi = _mm512_maskz_broadcast_i32x4(
          kAllLanes32, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16)));
      #pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        acc[r][v] = _mm512_xor_si512(acc[r][v], _mm512_xor_si512(_mm512_shuffle_epi8(tlo, lo[v]),
                                                                 _mm512_shuffle_epi8(thi, hi[v])));
      }
    }
  }
  #pragma GCC unroll 8
  for (int r = 0; r < R; ++r) {
    #pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      uint8_t* p = dst[r] + j + 64 * v;
      if (kMasked) {
        _mm512_mask_storeu_epi8(p, mask, acc[r][v]);
      } else {
        _mm512_storeu_si512(p, acc[r][v]);
      }
    }
  }
}

template <int R>
__attribute__((target("avx512f,avx512bw"))) void Avx512DotRows(const uint8_t* tables,
                                                               int sources,
                                                               const uint8_t* const* src,
                                                               uint8_t* const* dst,
                                                               size_t length) {
  size_t j = 0;
  for (; j + 128 <= length; j += 128) Avx512Blocks<R, 2, false>(tables, sources, src, dst, j, 0);
  if (j + 64 <= length) {
    Avx512Blocks<R, 1, false>(tables, sources, src, dst, j, 0);
    j += 64;
  }
  if (j < length) {
    const __mmask64 rest = (uint64_t{1} << (length - j)) - 1;  // length - j < 64
    Avx512Blocks<R, 1, true>(tables, sources, src, dst, j, rest);
  }
}

// Avx512DotRows for 1 .. kGfMaxDotRows rows (its 32 registers hold the
// accumulators of eight), at index rows - 1.
constexpr RowsFn kAvx512Rows[] = {Avx512DotRows<1>, Avx512DotRows<2>, Avx512DotRows<3>, Avx512DotRows<4>,
                                  Avx512DotRows<5>, Avx512DotRows<6>, Avx512DotRows<7>, Avx512DotRows<8>};
static_assert(sizeof(kAvx512Rows) / sizeof(kAvx512Rows[0]) == kGfMaxDotRows);

void Avx512Dot(const uint8_t*, const uint8_t* tables, int sources, int rows,
               const uint8_t* const* src, uint8_t* const* dst, size_t length) {
  for (int r = 0; r < rows; r += kGfMaxDotRows) {
    const uint8_t* t = tables + static_cast<size_t>(r) * sources * kGfNibbleTableBytes;
    kAvx512Rows[std::min(rows - r, kGfMaxDotRows) - 1](t, sources, src, dst + r, length);
  }
}

}  // namespace

GfDotProductFn GfDotProductKernel(GfKernel kind) {
  switch (kind) {
    case GfKernel::kScalar: return ScalarDot;
    case GfKernel::kSsse3: return __builtin_cpu_supports("ssse3") ? Ssse3Dot : nullptr;
    case GfKernel::kAvx2: return __builtin_cpu_supports("avx2") ? Avx2Dot : nullptr;
    case GfKernel::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? Avx512Dot
                                                                                     : nullptr;
  }
  return nullptr;
}

GfKernel ActiveGfKernel() {
  static const GfKernel kind = [] {
    if (GfDotProductKernel(GfKernel::kAvx512) != nullptr) return GfKernel::kAvx512;
    if (GfDotProductKernel(GfKernel::kAvx2) != nullptr) return GfKernel::kAvx2;
    if (GfDotProductKernel(GfKernel::kSsse3) != nullptr) return GfKernel::kSsse3;
    return GfKernel::kScalar;
  }();
  return kind;
}

GfDotProductFn ActiveGfDotProduct() {
  static const GfDotProductFn fn = GfDotProductKernel(ActiveGfKernel());
  return fn;
}

}  // namespace vz::rtp
