// Reed-Solomon encode and recovery throughput at 1,200-byte packets, beside
// ISA-L's erasure code (the peer) on the same shapes (MB/s of source data).
// The peer works with our codec's own encoding matrix (the same field,
// 0x11D), so it computes the same repairs (checked) and, in recovery,
// inverts the same k x k matrix of the received rows each round, then
// multiplies the received packets by the wanted rows of the inverse with its
// SIMD tables, as our Decode does. The Pair/ rows are the ones to read for a
// ratio: ours and the peer alternate round by round on the same buffers.
// The Kernel/ rows time each of our kernels this processor runs, so that a
// processor with AVX-512 also gives the AVX2 kernel's figure.
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "video/engine/rtp/gf256_kernels.h"
#include "video/engine/rtp/reed_solomon_codec.h"

namespace {

constexpr int kPacketBytes = 1200;

struct Shape {
  int k;
  int m;
  std::vector<std::vector<uint8_t>> sources;
  std::vector<std::vector<uint8_t>> repairs;
  std::vector<uint8_t*> source_ptrs;
  std::vector<uint8_t*> repair_ptrs;

  Shape(int k_, int m_) : k(k_), m(m_) {
    std::mt19937 rng(static_cast<unsigned>(k * 1000 + m));
    sources.assign(static_cast<size_t>(k), std::vector<uint8_t>(kPacketBytes));
    repairs.assign(static_cast<size_t>(m), std::vector<uint8_t>(kPacketBytes));
    for (auto& s : sources)
      for (auto& b : s) b = static_cast<uint8_t>(rng());
    for (auto& s : sources) source_ptrs.push_back(s.data());
    for (auto& r : repairs) repair_ptrs.push_back(r.data());
  }
};

void SetCounters(benchmark::State& state, int k) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k * kPacketBytes);
  state.counters["kernel"] = static_cast<double>(vz::rtp::ActiveGfKernel());
}

void BM_OurEncode(benchmark::State& state) {
  Shape shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  auto codec = CReedSolomonCodec::Create(shape.k, shape.k + shape.m);
  for (auto _ : state) {
    codec->Encode(shape.source_ptrs.data(), kPacketBytes, shape.repair_ptrs.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, shape.k);
}

// The same with the last source shorter (300 bytes), as a frame's last
// packet is: the longer sources' tails count the short one as zeros.
void BM_OurEncodeLastShort(benchmark::State& state) {
  Shape shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  auto codec = CReedSolomonCodec::Create(shape.k, shape.k + shape.m);
  std::vector<int> lengths(static_cast<size_t>(shape.k), static_cast<int>(kPacketBytes));
  lengths.back() = 300;
  for (auto _ : state) {
    codec->Encode(shape.source_ptrs.data(), lengths.data(), shape.repair_ptrs.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, shape.k);
}

// Our codec's matrix, n x k, for the peer.
std::vector<uint8_t> OurMatrix(const CReedSolomonCodec& codec) {
  std::vector<uint8_t> matrix(static_cast<size_t>(codec.n()) * codec.k_for_testing());
  for (int r = 0; r < codec.n(); ++r) {
    std::memcpy(&matrix[static_cast<size_t>(r) * codec.k_for_testing()], codec.Row(r), codec.k_for_testing());
  }
  return matrix;
}

void BM_IsalEncode(benchmark::State& state) {
  Shape shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  auto codec = CReedSolomonCodec::Create(shape.k, shape.k + shape.m);
  std::vector<uint8_t> matrix = OurMatrix(*codec);
  std::vector<uint8_t> tables(static_cast<size_t>(32) * shape.k * shape.m);
  ec_init_tables(shape.k, shape.m, matrix.data() + shape.k * shape.k, tables.data());
  for (auto _ : state) {
    ec_encode_data(kPacketBytes, shape.k, shape.m, tables.data(), shape.source_ptrs.data(),
                   shape.repair_ptrs.data());
    benchmark::ClobberMemory();
  }
  // The same matrix gives the same repairs as ours.
  std::vector<std::vector<uint8_t>> ours(static_cast<size_t>(shape.m), std::vector<uint8_t>(kPacketBytes));
  std::vector<uint8_t*> our_ptrs;
  for (auto& o : ours) our_ptrs.push_back(o.data());
  codec->Encode(shape.source_ptrs.data(), kPacketBytes, our_ptrs.data());
  for (int r = 0; r < shape.m; ++r) {
    if (std::memcmp(ours[r].data(), shape.repairs[r].data(), kPacketBytes) != 0) state.SkipWithError("other repairs");
  }
  SetCounters(state, shape.k);
}

// Recovery of m lost sources from the other k - m sources and the m repairs,
// matrix inversion included (it changes with every loss pattern).
void BM_OurRecover(benchmark::State& state) {
  Shape shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int k = shape.k;
  const int m = std::min(shape.m, k);
  auto codec = CReedSolomonCodec::Create(k, k + shape.m);
  codec->Encode(shape.source_ptrs.data(), kPacketBytes, shape.repair_ptrs.data());
  std::vector<const uint8_t*> received;
  std::vector<int> indices;
  std::vector<int> wanted;
  for (int i = 0; i < k; ++i) {
    if (i < m) {
      wanted.push_back(i);
      received.push_back(shape.repair_ptrs[i]);
      indices.push_back(k + i);
    } else {
      received.push_back(shape.source_ptrs[i]);
      indices.push_back(i);
    }
  }
  std::vector<std::vector<uint8_t>> out(static_cast<size_t>(m), std::vector<uint8_t>(kPacketBytes));
  std::vector<uint8_t*> out_ptrs;
  for (auto& o : out) out_ptrs.push_back(o.data());
  for (auto _ : state) {
    if (codec->Decode(received.data(), kPacketBytes, indices.data(), out_ptrs.data(), wanted.data(),
                      m) != 0) {
      state.SkipWithError("decode failed");
    }
    benchmark::ClobberMemory();
  }
  if (std::memcmp(out[0].data(), shape.sources[0].data(), kPacketBytes) != 0) {
    state.SkipWithError("wrong bytes");
  }
  SetCounters(state, k);
}

void BM_IsalRecover(benchmark::State& state) {
  Shape shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int k = shape.k;
  const int n = k + shape.m;
  const int m = std::min(shape.m, k);
  auto codec = CReedSolomonCodec::Create(k, n);
  std::vector<uint8_t> matrix = OurMatrix(*codec);
  codec->Encode(shape.source_ptrs.data(), kPacketBytes, shape.repair_ptrs.data());
  std::vector<uint8_t*> received;
  std::vector<int> rows;
  for (int i = 0; i < k; ++i) {
    received.push_back(i < m ? shape.repair_ptrs[i] : shape.source_ptrs[i]);
    rows.push_back(i < m ? k + i : i);
  }
  std::vector<std::vector<uint8_t>> out(static_cast<size_t>(m), std::vector<uint8_t>(kPacketBytes));
  std::vector<uint8_t*> out_ptrs;
  for (auto& o : out) out_ptrs.push_back(o.data());
  std::vector<uint8_t> b(static_cast<size_t>(k) * k), inv(static_cast<size_t>(k) * k);
  std::vector<uint8_t> decode(static_cast<size_t>(m) * k);
  std::vector<uint8_t> decode_tables(static_cast<size_t>(32) * k * m);
  for (auto _ : state) {
    for (int i = 0; i < k; ++i) std::memcpy(&b[i * k], &matrix[rows[i] * k], k);
    if (gf_invert_matrix(b.data(), inv.data(), k) != 0) state.SkipWithError("singular");
    for (int w = 0; w < m; ++w) std::memcpy(&decode[w * k], &inv[w * k], k);
    ec_init_tables(k, m, decode.data(), decode_tables.data());
    ec_encode_data(kPacketBytes, k, m, decode_tables.data(), received.data(), out_ptrs.data());
    benchmark::ClobberMemory();
  }
  if (std::memcmp(out[0].data(), shape.sources[0].data(), kPacketBytes) != 0) {
    state.SkipWithError("wrong bytes");
  }
  SetCounters(state, k);
}

// Pairs: each round runs ours, then the peer, then the peer, then ours
// (kCallsARound calls each), so both meet the same caches and the same load
// on a shared machine; the counters give each side's median per call and
// speed_vs_peer = peer / ours (above 1 ours is faster).
constexpr int kCallsARound = 16;

template <class F>
double NsACall(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCallsARound; ++i) {
    f();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kCallsARound;
}

double Median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

template <class Ours, class Peer>
void RunPair(benchmark::State& state, int k, Ours&& ours, Peer&& peer) {
  std::vector<double> t_ours, t_peer;
  bool peer_first = false;
  for (auto _ : state) {
    double a = 0, b = 0;
    if (peer_first) {
      b = NsACall(peer), a = NsACall(ours);
    } else {
      a = NsACall(ours), b = NsACall(peer);
    }
    peer_first = !peer_first;
    t_ours.push_back(a), t_peer.push_back(b);
  }
  if (t_ours.empty()) return;
  const double mo = Median(t_ours), mp = Median(t_peer);
  state.counters["ours_ns"] = mo;
  state.counters["peer_ns"] = mp;
  state.counters["speed_vs_peer"] = mp / mo;
  state.counters["kernel"] = static_cast<double>(vz::rtp::ActiveGfKernel());
  state.counters["ours_MB/s"] = k * kPacketBytes / mo * 1e3;
}

void BM_PairEncode(benchmark::State& state) {
  Shape shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  auto codec = CReedSolomonCodec::Create(shape.k, shape.k + shape.m);
  std::vector<uint8_t> matrix = OurMatrix(*codec);
  std::vector<uint8_t> tables(static_cast<size_t>(32) * shape.k * shape.m);
  ec_init_tables(shape.k, shape.m, matrix.data() + shape.k * shape.k, tables.data());
  RunPair(
      state, shape.k,
      [&] { codec->Encode(shape.source_ptrs.data(), kPacketBytes, shape.repair_ptrs.data()); },
      [&] {
        ec_encode_data(kPacketBytes, shape.k, shape.m, tables.data(), shape.source_ptrs.data(),
                       shape.repair_ptrs.data());
      });
}

// Recovery as above: ours decodes, the peer inverts, builds its tables and
// encodes with the inverse's rows.
void BM_PairRecover(benchmark::State& state) {
  Shape shape(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int k = shape.k;
  const int m = std::min(shape.m, k);
  auto codec = CReedSolomonCodec::Create(k, k + shape.m);
  std::vector<uint8_t> matrix = OurMatrix(*codec);
  codec->Encode(shape.source_ptrs.data(), kPacketBytes, shape.repair_ptrs.data());
  std::vector<uint8_t*> received;
  std::vector<int> rows;
  std::vector<int> wanted;
  for (int i = 0; i < k; ++i) {
    received.push_back(i < m ? shape.repair_ptrs[i] : shape.source_ptrs[i]);
    rows.push_back(i < m ? k + i : i);
    if (i < m) wanted.push_back(i);
  }
  std::vector<std::vector<uint8_t>> out(static_cast<size_t>(m), std::vector<uint8_t>(kPacketBytes));
  std::vector<uint8_t*> out_ptrs;
  for (auto& o : out) out_ptrs.push_back(o.data());
  std::vector<uint8_t> b(static_cast<size_t>(k) * k), inv(static_cast<size_t>(k) * k);
  std::vector<uint8_t> decode(static_cast<size_t>(m) * k);
  std::vector<uint8_t> decode_tables(static_cast<size_t>(32) * k * m);
  std::vector<const uint8_t*> our_received(received.begin(), received.end());
  RunPair(
      state, k,
      [&] {
        codec->Decode(our_received.data(), kPacketBytes, rows.data(), out_ptrs.data(), wanted.data(), m);
      },
      [&] {
        for (int i = 0; i < k; ++i) std::memcpy(&b[i * k], &matrix[rows[i] * k], k);
        gf_invert_matrix(b.data(), inv.data(), k);
        for (int w = 0; w < m; ++w) std::memcpy(&decode[w * k], &inv[w * k], k);
        ec_init_tables(k, m, decode.data(), decode_tables.data());
        ec_encode_data(kPacketBytes, k, m, decode_tables.data(), received.data(), out_ptrs.data());
      });
  if (std::memcmp(out[0].data(), shape.sources[0].data(), kPacketBytes) != 0) {
    state.SkipWithError("wrong bytes");
  }
}

// One kernel (range 0: its GfKernel value) over 16 sources into 4 outputs
// of one packet; skipped where this processor lacks it.
void BM_Kernel(benchmark::State& state) {
  const auto kind = static_cast<vz::rtp::GfKernel>(state.range(0));
  const vz::rtp::GfDotProductFn dot = vz::rtp::GfDotProductKernel(kind);
  if (dot == nullptr) return state.SkipWithError("not on this processor");
  Shape shape(16, 4);
  auto codec = CReedSolomonCodec::Create(shape.k, shape.k + shape.m);
  const uint8_t* coefficients = codec->Row(shape.k);
  std::vector<uint8_t> tables(static_cast<size_t>(shape.k) * shape.m * vz::rtp::kGfNibbleTableBytes);
  vz::rtp::BuildGfNibbleTables(coefficients, shape.k * shape.m, tables.data());
  for (auto _ : state) {
    dot(coefficients, tables.data(), shape.k, shape.m, shape.source_ptrs.data(), shape.repair_ptrs.data(),
        kPacketBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * shape.k * kPacketBytes);
}

BENCHMARK(BM_PairEncode)->Name("Pair/Encode")->Args({16, 4})->Args({60, 40});
BENCHMARK(BM_PairRecover)->Name("Pair/Recover")->Args({16, 4})->Args({60, 40});
BENCHMARK(BM_Kernel)->Name("Kernel/scalar_ssse3_avx2_avx512")->DenseRange(0, 3);
BENCHMARK(BM_OurEncode)->Args({16, 4})->Args({60, 40});
BENCHMARK(BM_OurEncodeLastShort)->Args({16, 4})->Args({60, 40});
BENCHMARK(BM_IsalEncode)->Args({16, 4})->Args({60, 40});
BENCHMARK(BM_OurRecover)->Args({16, 4})->Args({60, 40});
BENCHMARK(BM_IsalRecover)->Args({16, 4})->Args({60, 40});

}  // namespace

BENCHMARK_MAIN();
