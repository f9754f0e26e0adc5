#pragma once
// Benchmark support: the main() of a benchmark program whose benchmarks
// draw on, read or time an X server of their own (a private Xvfb), and the
// X server's CPU time they report beside their own as "server_ms".
// Benchmark programs only; main thread.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/ui/xvfb_testlib.h"

namespace vz {

// Starts an Xvfb of width x height (24 bits), runs the benchmarks the
// command line selects against it, and stops it. The exit status for
// main(): 0, or 1 (with a line on standard error) when an argument is not
// the benchmark library's or the server did not start.
int RunBenchmarksOnXvfb(int argc, char** argv, int width, int height);

// The server of the run in progress: valid only inside the benchmarks that
// RunBenchmarksOnXvfb runs.
const XvfbServer& BenchXServer();

// The X server's user and system time so far, in milliseconds; 0 when its
// process entry cannot be read.
uint64_t BenchXServerCpuMs();

// Sets the counter "server_ms": the X server's CPU time per iteration since
// `cpu_ms_before` (a BenchXServerCpuMs reading taken before the timed loop).
void ReportXServerMsPerIteration(benchmark::State& state, uint64_t cpu_ms_before);

}  // namespace vz
