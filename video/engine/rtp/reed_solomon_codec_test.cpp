/*
 * Checks the field tables, the encoding matrix and parity against hand-computed values, and the
 * rejection of bad parameters and Decode inputs. Further tests run random Encode and Decode round
 * trips, compare each vector kernel with the scalar kernel, and exercise the codec cache's sharing
 * and session counting. The round-trip test takes its codecs from GetReedSolomonCodec, so it runs
 * through the cache as well. Random engines are seeded, and failures print the trial or shape so
 * they can be repeated.
 */
#include "video/engine/rtp/reed_solomon_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "video/engine/rtp/gf256.h"
#include "video/engine/rtp/gf256_kernels.h"
#include "video/engine/rtp/reed_solomon_cache.h"

using namespace vz::rtp;

namespace {

using Buffers = std::vector<std::vector<uint8_t>>;

// Collects each buffer's data pointer in order, in the form Encode and Decode take; the pointers
// stay valid only while the buffers are not resized.
std::vector<uint8_t*> Pointers(Buffers& b) {
  std::vector<uint8_t*> p;
  for (auto& v : b) p.push_back(v.data());
  return p;
}

TEST(Gf256, FieldArithmetic) {
  const Gf256Tables& gf = Gf256();
  EXPECT_EQ(gf.mul[2][0x80], 0x1D);  // reduction by 0x11D
  EXPECT_EQ(gf.log[0], 255);
  EXPECT_EQ(gf.exp[0], 1);
  // The nonzero elements form a group of 255, so the exponent table wraps: 2^255 = 2^0 = 1.
  EXPECT_EQ(gf.exp[255], 1);
  // Every nonzero element must have an inverse and every product with zero must be zero.
  for (int a = 1; a < 256; ++a) {
    EXPECT_EQ(gf.mul[a][gf.Inverse(static_cast<uint8_t>(a))], 1) << a;
    EXPECT_EQ(gf.mul[a][0], 0) << a;
  }
}

TEST(ReedSolomon, EncodingMatrixIsSystematicWithTheKnownRepairRows) {
  auto codec = CReedSolomonCodec::Create(2, 4);
  ASSERT_TRUE(codec);
  EXPECT_EQ(std::vector<uint8_t>(codec->Row(0), codec->Row(0) + 2), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(std::vector<uint8_t>(codec->Row(1), codec->Row(1) + 2), (std::vector<uint8_t>{0, 1}));
  // Points 0, 1, 2, 4: row r = [1, x_r] x [[1, 0], [1, 1]].
  EXPECT_EQ(std::vector<uint8_t>(codec->Row(2), codec->Row(2) + 2), (std::vector<uint8_t>{3, 2}));
  // x_3 = 4: [1, 4] x [[1, 0], [1, 1]] = [1 ^ 4, 4] = [5, 4].
  EXPECT_EQ(std::vector<uint8_t>(codec->Row(3), codec->Row(3) + 2), (std::vector<uint8_t>{5, 4}));
  // The parity bytes themselves, as a peer computes them.
  const uint8_t a[] = {0x01, 0x80, 0xFF};
  const uint8_t b[] = {0x02, 0x40, 0x00};
  const uint8_t* sources[] = {a, b};
  uint8_t p0[3], p1[3];
  uint8_t* repairs[] = {p0, p1};
  codec->Encode(sources, 3, repairs);
  const Gf256Tables& gf = Gf256();
  // Parity is recomputed with the plain multiplication table, so the kernel's bytes are checked
  // against field arithmetic, not against the codec itself.
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(p0[j], gf.mul[3][a[j]] ^ gf.mul[2][b[j]]) << "byte " << j;
    EXPECT_EQ(p1[j], gf.mul[5][a[j]] ^ gf.mul[4][b[j]]) << "byte " << j;
  }
  EXPECT_EQ(p0[0], 0x07);  // 3*1 ^ 2*2
}

TEST(ReedSolomon, RefusesInvalidParameters) {
  // n = 300 and n = 257 exceed kMaxPackets, k = 5 exceeds n = 4, and k = 0 is below 1. The
  // boundary shapes 256 of 256 and 1 of 256 are accepted, and the cache also gives null for an
  // invalid shape.
  EXPECT_FALSE(CReedSolomonCodec::Create(10, 300));
  EXPECT_FALSE(CReedSolomonCodec::Create(257, 257));
  EXPECT_FALSE(CReedSolomonCodec::Create(5, 4));
  EXPECT_FALSE(CReedSolomonCodec::Create(0, 4));
  EXPECT_TRUE(CReedSolomonCodec::Create(256, 256));
  EXPECT_TRUE(CReedSolomonCodec::Create(1, 256));
  EXPECT_FALSE(GetReedSolomonCodec(10, 300));

  auto codec = CReedSolomonCodec::Create(3, 5);
  Buffers received(3, std::vector<uint8_t>(8, 1));
  Buffers out(1, std::vector<uint8_t>(8));
  auto in = Pointers(received);
  auto outp = Pointers(out);
  const int wanted[] = {1};
  // Index 5 equals n, one past the last packet.
  const int index_n[] = {0, 2, 5};
  EXPECT_EQ(codec->Decode(in.data(), 8, index_n, outp.data(), wanted, 1), 1);
  // Two copies of packet 3 give two equal matrix rows, so the inversion fails.
  const int duplicate[] = {0, 3, 3};
  EXPECT_EQ(codec->Decode(in.data(), 8, duplicate, outp.data(), wanted, 1), 1);
  // Packets 0, 3 and 4 are one source and two repairs, enough for k = 3. Wanted index 3 is not a
  // source; wanted 1 succeeds whatever the buffer contents.
  const int good[] = {0, 3, 4};
  const int bad_wanted[] = {3};
  EXPECT_EQ(codec->Decode(in.data(), 8, good, outp.data(), bad_wanted, 1), 1);
  EXPECT_EQ(codec->Decode(in.data(), 8, good, outp.data(), wanted, 1), 0);
}

TEST(ReedSolomon, KEqualsNWritesNothing) {
  auto codec = CReedSolomonCodec::Create(4, 4);
  ASSERT_TRUE(codec);
  Buffers src(4, std::vector<uint8_t>(10, 7));
  auto in = Pointers(src);
  uint8_t sentinel = 0xEE;
  // One pointer for zero repair rows: Encode returns before touching repairs, so the sentinel must
  // survive.
  uint8_t* repairs[] = {&sentinel};
  codec->Encode(in.data(), 10, repairs);
  EXPECT_EQ(sentinel, 0xEE);
}

// Any k of the n packets give the sources back: seeded random shapes up to
// the code's limits, with random lengths (zero-padded) and random losses.
TEST(ReedSolomon, AnyKOfNRecoverTheSourcesInTwoThousandRandomTrials) {
  std::mt19937 rng(20261209);
  for (int trial = 0; trial < 2000; ++trial) {
    // n covers 1..256 and k covers 1..n, including k = n, where every source is received and
    // nothing is wanted.
    const int n = std::uniform_int_distribution<int>(1, 256)(rng);
    const int k = std::uniform_int_distribution<int>(1, n)(rng);
    // Every tenth trial uses packet-sized buffers up to 1,200 bytes. Even trials give all sources
    // one length; odd trials draw each length separately, and a length may be 0.
    const int max_length = trial % 10 == 0 ? 1200 : 40;
    auto codec = GetReedSolomonCodec(k, n);
    ASSERT_TRUE(codec) << k << "," << n;
    Buffers src(static_cast<size_t>(k));
    std::vector<int> lengths(static_cast<size_t>(k));
    const bool equal = trial % 2 == 0;
    const int common = std::uniform_int_distribution<int>(1, max_length)(rng);
    int longest = 0;
    for (int i = 0; i < k; ++i) {
      lengths[i] = equal ? common : std::uniform_int_distribution<int>(0, max_length)(rng);
      longest = std::max(longest, lengths[i]);
      src[i].resize(static_cast<size_t>(lengths[i]));
      for (auto& byte : src[i]) byte = static_cast<uint8_t>(rng());
    }
    // Encode writes repairs over the longest source length, so they are sized to it.
    Buffers repair(static_cast<size_t>(n - k), std::vector<uint8_t>(static_cast<size_t>(longest)));
    auto in = Pointers(src);
    auto rp = Pointers(repair);
    codec->Encode(in.data(), lengths.data(), rp.data());

    // Choose k of n at random; every fifth trial uses as many repair rows as possible.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Reversing puts the highest indices first, so as many of the k kept packets as possible are
    // repairs.
    if (trial % 5 == 0) {
      std::reverse(order.begin(), order.end());
    } else {
      std::shuffle(order.begin(), order.end(), rng);
    }
    order.resize(static_cast<size_t>(k));
    // Shuffling the kept indices hands them to Decode in no particular order.
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<const uint8_t*> received;
    std::vector<int> received_lengths;
    std::vector<int> wanted;
    std::vector<bool> have(static_cast<size_t>(k), false);
    for (int index : order) {
      if (index < k) {
        received.push_back(src[index].data());
        received_lengths.push_back(lengths[index]);
        have[index] = true;
      } else {
        received.push_back(repair[index - k].data());
        // A repair buffer's length is the longest, since Encode wrote that many bytes.
        received_lengths.push_back(longest);
      }
    }
    for (int i = 0; i < k; ++i) {
      if (!have[i]) wanted.push_back(i);
    }
    // Outputs start as 0xCC, so Decode must write the bytes past a short source's length as zeros
    // to match the zero-padded expectation.
    Buffers out(wanted.size(), std::vector<uint8_t>(static_cast<size_t>(longest), 0xCC));
    auto op = Pointers(out);
    ASSERT_EQ(codec->Decode(received.data(), received_lengths.data(), order.data(), op.data(),
                            wanted.data(), static_cast<int>(wanted.size())),
              0)
        << "trial " << trial << " k=" << k << " n=" << n;
    for (size_t w = 0; w < wanted.size(); ++w) {
      std::vector<uint8_t> expected = src[wanted[w]];
      expected.resize(static_cast<size_t>(longest), 0);
      ASSERT_EQ(out[w], expected) << "trial " << trial << " k=" << k << " n=" << n;
    }
  }
}

// Every vector kernel this processor runs gives the scalar kernel's bytes for
// every row count (none, and past one pass's rows) and for every tail past the vector widths (lengths 0 to 191
// and a 1,200-byte packet's neighbours), and writes nothing past `length`.
TEST(GfKernels, EveryKernelGivesTheScalarBytesAtEveryTailLength) {
  std::mt19937 rng(7);
  const GfDotProductFn scalar = GfDotProductKernel(GfKernel::kScalar);
  // Outputs carry 64 guard bytes past length, filled alike in both copies. The whole vectors are
  // compared, guard bytes included.
  constexpr size_t kGuard = 64;
  std::vector<size_t> lengths(192);
  std::iota(lengths.begin(), lengths.end(), size_t{0});
  // Lengths 1190..1263 surround a 1,200-byte packet, covering many tail widths at that size.
  for (size_t length = 1190; length < 1264; ++length) lengths.push_back(length);
  for (GfKernel kind : {GfKernel::kSsse3, GfKernel::kAvx2, GfKernel::kAvx512}) {
    const GfDotProductFn fn = GfDotProductKernel(kind);
    if (fn == nullptr) continue;  // this processor lacks it
    // Row counts run from 0 through two full groups of kGfMaxDotRows plus one.
    for (int rows = 0; rows <= 2 * kGfMaxDotRows + 1; ++rows) {
      for (size_t length : lengths) {
        const int sources = 5;
        std::vector<uint8_t> coefficients(static_cast<size_t>(rows * sources));
        for (auto& c : coefficients) c = static_cast<uint8_t>(rng());
        // A zero coefficient is forced in the first row so that case is always covered.
        if (!coefficients.empty()) coefficients[0] = 0;
        std::vector<uint8_t> tables(coefficients.size() * kGfNibbleTableBytes);
        BuildGfNibbleTables(coefficients.data(), static_cast<int>(coefficients.size()),
                            tables.data());
        // Sources end at `length`, so the address sanitizer sees a read past them.
        Buffers src(sources, std::vector<uint8_t>(length));
        for (auto& s : src)
          for (auto& b : s) b = static_cast<uint8_t>(rng());
        Buffers a(static_cast<size_t>(rows), std::vector<uint8_t>(length + kGuard, 0xA5));
        Buffers b = a;
        auto in = Pointers(src);
        auto pa = Pointers(a);
        auto pb = Pointers(b);
        // Both kernels get the same coefficients, tables, inputs and identically filled outputs,
        // so any difference in bytes comes from the kernel.
        scalar(coefficients.data(), tables.data(), sources, rows, in.data(), pa.data(), length);
        fn(coefficients.data(), tables.data(), sources, rows, in.data(), pb.data(), length);
        ASSERT_EQ(a, b) << "kernel " << static_cast<int>(kind) << " rows " << rows << " length "
                        << length;
      }
    }
  }
}

TEST(ReedSolomonCache, SharesCodecsAndFollowsTheSessionCount) {
  ReedSolomonSessionStarted();
  auto first = GetReedSolomonCodec(20, 28);
  // Two requests for the same shape in an open session give back the same codec.
  EXPECT_EQ(first, GetReedSolomonCodec(20, 28));
  EXPECT_GE(ReedSolomonCacheSizeForTesting(), 1u);
  // Ending the only session opened here is expected to empty the cache.
  ReedSolomonSessionEnded();
  EXPECT_EQ(ReedSolomonCacheSizeForTesting(), 0u);
  EXPECT_EQ(first->k_for_testing(), 20);  // still held by its user
}

TEST(ReedSolomonCache, ConcurrentUseFromEightThreads) {
  ReedSolomonSessionStarted();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // k covers 1..30 and n covers k + 1 .. k + 10, so threads request overlapping shapes at
        // the same time.
        const int k = 1 + (i * 7 + t) % 30;
        auto codec = GetReedSolomonCodec(k, k + 1 + i % 10);
        ASSERT_TRUE(codec) << "thread " << t << " step " << i << ": " << k << " of " << k + 1 + i % 10;
        // Every 50 steps a thread opens and closes a session of its own while the outer session
        // stays open.
        if (i % 50 == 0) {
          ReedSolomonSessionStarted();
          ReedSolomonSessionEnded();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // The cache is expected to be empty only after all threads have joined and the outer session has
  // ended.
  ReedSolomonSessionEnded();
  EXPECT_EQ(ReedSolomonCacheSizeForTesting(), 0u);
}

}  // namespace
