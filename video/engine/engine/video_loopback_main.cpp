// video_loopback [frames] [seed]: the video road in one process at 0, 5 and
// 20 % packet loss; prints what was sent, received, recovered and lost.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "video/engine/engine/video_loopback.h"

// Runs the loopback once per loss level and exits 0 when every run was set up, 1 when any was not,
// and 2 for bad arguments.
int main(int argc, char** argv) {
  constexpr char kUsage[] = "usage: video_loopback [frames] [seed]\n";
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s", kUsage);
    return 0;
  }
  // Any other leading dash is refused here, so a negative frame count such as "-5" ends with this
  // message, not at the count check below.
  if (argc > 1 && argv[1][0] == '-') {
    std::fprintf(stderr, "video_loopback: unknown option \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  LoopbackOptions options;
  // atoi gives 0 for text that is not a number, so "abc" fails the check below; a seed that is not
  // a number becomes 0.
  if (argc > 1) options.frames = std::atoi(argv[1]);
  if (argc > 2) options.seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (options.frames <= 0) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  int status = 0;
  for (double loss : {0.0, 5.0, 20.0}) {
    options.loss_percent = loss;
    const LoopbackFigures f = RunVideoLoopback(options);
    // A failed setup does not stop the remaining loss levels; only the exit status keeps it.
    if (!f.ok) {
      std::fprintf(stderr, "loss %.0f %%: the road could not be set up\n", loss);
      status = 1;
      continue;
    }
    std::printf(
        "loss %4.1f %%: frames sent %d, received %d (%d below full size), lost %d; packets sent %lld (FEC %lld), dropped %lld, recovered by FEC "
        "%lld; late units %lld; key-frame requests %d; PSNR %.2f dB\n",
        loss, f.frames_sent, f.frames_received, f.lower_layer_pictures, f.frames_lost, static_cast<long long>(f.packets_sent), static_cast<long long>(f.fec_packets_sent),
        static_cast<long long>(f.packets_dropped), static_cast<long long>(f.packets_recovered), static_cast<long long>(f.late_units), f.key_frame_requests,
        f.psnr_db);
  }
  return status;
}
