/*
 * Runs a benchmark program against its own Xvfb and reports that server's CPU time.
 * RunBenchmarksOnXvfb publishes the started server in g_server only while the benchmarks run.
 * BenchXServer and BenchXServerCpuMs dereference that pointer, so they may be called only from
 * inside a benchmark.
 */
#include "platform/ui/xvfb_bench_testlib.h"

#include <cstdio>
#include <string>

#include "platform/process_stat.h"

namespace vz {

namespace {
const XvfbServer* g_server = nullptr;  // while RunBenchmarksOnXvfb runs
}  // namespace

int RunBenchmarksOnXvfb(int argc, char** argv, int width, int height) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  XvfbServer server;
  std::string why;
  if (!server.Start(&why, width, height)) {
    std::fprintf(stderr, "no X server: %s\n", why.c_str());
    return 1;
  }
  g_server = &server;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_server = nullptr;
  return 0;
}

const XvfbServer& BenchXServer() { return *g_server; }

uint64_t BenchXServerCpuMs() {
  ProcessStat stat;
  return ReadProcessStat(g_server->pid(), &stat) ? stat.cpu_ms : 0;
}

void ReportXServerMsPerIteration(benchmark::State& state, uint64_t cpu_ms_before) {
  // For example, readings of 20 before and 120 after, over 50 iterations, give 2.0 ms per
  // iteration.
  state.counters["server_ms"] = benchmark::Counter(static_cast<double>(BenchXServerCpuMs() - cpu_ms_before) /
                                                   static_cast<double>(state.iterations()));
}

}  // namespace vz
