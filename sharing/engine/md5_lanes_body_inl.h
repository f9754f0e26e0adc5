/*
 * Computes MD5 for V::kLanes messages at once, each lane's message being the layout's 8-byte
 * prefix followed by its block's rows gathered from the frame. Digest fills each 64-byte chunk as
 * 16 registers of words, one word a lane, and runs Compress on it. The words come in order:
 * prefix, gathered pixel words, the 0x80 word, zeros, then the bit length. All lanes share one
 * layout and so one length, so the chunk count and padding positions are the same in every lane.
 */
#pragma once
// The lane-parallel MD5 over one vector type V (included by the kernels'
// units, each built for its instruction set). V gives: Reg, kLanes, Set1,
// Add, And, Or, Xor, AndNot (~a & b), Rotl, Gather (frame + offsets + pos,
// one 32-bit word a lane) and Store.
#include <cstdint>

#include "sharing/engine/md5_lanes.h"

namespace md5_lanes_inl {

inline constexpr uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotate amount for step i of Compress; every value lies in 4 to 23.
inline constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

template <class V>
inline void Compress(typename V::Reg state[4], const typename V::Reg m[16]) {
  using Reg = typename V::Reg;
  Reg a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 64
  for (int i = 0; i < 64; ++i) {
    Reg f;
    int g;
    // d ^ (b & (c ^ d)) takes c's bit where b has a 1 and d's elsewhere, the same bits as (b & c)
    // | (~b & d) with one operation fewer; the second round's form does the same with d as the
    // selector.
    if (i < 16) {
      f = V::Xor(d, V::And(b, V::Xor(c, d)));
      g = i;
    } else if (i < 32) {
      f = V::Xor(c, V::And(d, V::Xor(b, c)));
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = V::Xor(V::Xor(b, c), d);
      g = (3 * i + 5) % 16;
    } else {
      // AndNot against all ones yields ~d, since V offers no plain NOT.
      f = V::Xor(c, V::Or(b, V::AndNot(d, V::Set1(0xFFFFFFFFu))));
      g = (7 * i) % 16;
    }
    const Reg sum = V::Add(V::Add(a, f), V::Add(m[g], V::Set1(kK[i])));
    // Only b receives the new value while a, d and c take the old d, c and b, which is why the
    // four words are added back into state one for one after the loop.
    a = d;
    d = c;
    c = b;
    b = V::Add(b, V::Rotl(sum, kShift[i]));
  }
  state[0] = V::Add(state[0], a);
  state[1] = V::Add(state[1], b);
  state[2] = V::Add(state[2], c);
  state[3] = V::Add(state[3], d);
}

template <class V>
inline void Digest(const uint8_t* frame, const int32_t* offsets, const Md5BlockLayout& layout, uint8_t (*out)[16]) {
  using Reg = typename V::Reg;
  const Reg lanes = V::Load(offsets);
  // row_bytes being a multiple of 4 makes the length a whole number of words, so the 0x80 padding
  // byte always starts a word of its own.
  const uint64_t length = 8 + static_cast<uint64_t>(layout.rows) * static_cast<uint64_t>(layout.row_bytes);
  // Rounds up so the 0x80 byte and the 8-byte length fit: 55 message bytes give 64, 56 give 128,
  // and a 128x128 tile's 65544 bytes give 65600.
  const uint64_t padded = (length + 8) / 64 * 64 + 64;
  const uint64_t words = padded / 4, message_words = length / 4;
  const uint64_t bits = length * 8;
  Reg state[4] = {V::Set1(0x67452301u), V::Set1(0xefcdab89u), V::Set1(0x98badcfeu), V::Set1(0x10325476u)};
  // Row and column walk the block in message order, so each gathered word sits at row * stride +
  // column past every lane's offset.
  int64_t row = 0, column = 0;  // of the next pixel word
  Reg m[16];
  for (uint64_t j = 0; j < words; j += 16) {
    for (int w = 0; w < 16; ++w) {
      const uint64_t k = j + static_cast<uint64_t>(w);
      if (k < 2) {
        m[w] = V::Set1(layout.prefix[k]);
      } else if (k < message_words) {
        // The int32 cast holds only while the caller keeps the layout within Md5LayoutFits' bound.
        m[w] = V::Gather(frame, lanes, static_cast<int32_t>(row * layout.stride + column));
        column += 4;
        // The column lands exactly on row_bytes because both advance in steps of 4.
        if (column == layout.row_bytes) {
          column = 0;
          ++row;
        }
      } else if (k == message_words) {
        m[w] = V::Set1(0x80u);
      } else if (k == words - 2) {
        // The bit length goes in as two little-endian words, low word first.
        m[w] = V::Set1(static_cast<uint32_t>(bits));
      } else if (k == words - 1) {
        m[w] = V::Set1(static_cast<uint32_t>(bits >> 32));
      } else {
        m[w] = V::Set1(0u);
      }
    }
    Compress<V>(state, m);
  }
  // Each state register holds one word for every lane; storing them and reading across lanes gives
  // each block's four words, written out little-endian byte by byte.
  alignas(64) uint32_t words_out[4][V::kLanes];
  for (int i = 0; i < 4; ++i) V::Store(words_out[i], state[i]);
  for (int lane = 0; lane < V::kLanes; ++lane) {
    for (int i = 0; i < 4; ++i) {
      const uint32_t x = words_out[i][lane];
      out[lane][4 * i + 0] = static_cast<uint8_t>(x);
      out[lane][4 * i + 1] = static_cast<uint8_t>(x >> 8);
      out[lane][4 * i + 2] = static_cast<uint8_t>(x >> 16);
      out[lane][4 * i + 3] = static_cast<uint8_t>(x >> 24);
    }
  }
}

}  // namespace md5_lanes_inl
