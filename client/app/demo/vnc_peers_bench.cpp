// vz_vnc_peers: what the screen servers a user might pick instead of the
// presenter cost on the main job's own drawing. Each peer shares a private
// Xvfb showing the demonstration's desktop (its clock changing N times a
// second with a stamp of its time, the "Notes" window stepping with every
// change) to a viewer of libvncclient in this program; over the span the
// program counts the clock's times the viewer's frame showed against those
// drawn, the latency from a change to the first update showing it, the
// server's and the X server's CPU time per screen shown and the bytes the
// viewer received per screen. The presenter's own figures for the same
// drawing are the main job's summary (scripts/run.sh, docs/performance.md).
//
//   vz_vnc_peers [--peer x11vnc|x0vncserver-tight|x0vncserver-zrle|drawing|all] [--seconds S]
//                [--changes-per-second N] [--size WxH] [--smoke]
//
// The "drawing" row runs no server and no viewer: the X server's CPU time per
// change drawn is what the drawing alone costs it, the floor under every
// row's X server figure (the presenter's included).
//
// x0vncserver is run as its server program, X0tigervnc (Debian's x0vncserver is a
// script that starts it in the background). A peer not installed is said and
// left out. --smoke: one second each (longer, until the viewer shows a clock
// time drawn in it), and the exit code is 1 unless every installed peer's
// viewer saw the clock change (so the program cannot rot unseen); 0 otherwise.
#include <rfb/rfbclient.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/app/demo/desktop_picture.h"
#include "client/app/demo/frame_measures.h"
#include "platform/clock.h"
#include "platform/load_following_deadline_testlib.h"
#include "platform/process.h"
#include "platform/process_stat.h"
#include "platform/ui/xvfb_testlib.h"

namespace {

// Updates still on their way when the span ends are not counted as lost.
constexpr uint64_t kSettleMs = 500;
// How long a peer may take to take its first viewer, as an idle machine counts it.
constexpr uint64_t kStartBudgetMs = 10000;
// The viewer's wait for a message, a poll of the loop.
constexpr unsigned kPollUs = 2000;
constexpr int kFirstPort = 15900;

struct Peer {
  const char* name;
  const char* program;
  const char* encodings;  // what the viewer asks for; null: libvncclient's default list
};

constexpr Peer kPeers[] = {
    {"x11vnc", "/usr/bin/x11vnc", nullptr},
    {"x0vncserver-tight", "/usr/bin/X0tigervnc", "tight copyrect"},
    {"x0vncserver-zrle", "/usr/bin/X0tigervnc", "zrle copyrect"},
    {"drawing", nullptr, nullptr},  // no server: the drawing's own cost
};

struct Options {
  std::string peer = "all";
  int seconds = 10;
  int per_second = 30;
  int width = 1920;
  int height = 1080;
  bool smoke = false;
};

std::vector<std::string> PeerArguments(const Peer& peer, const std::string& display, int port) {
  if (std::strcmp(peer.program, "/usr/bin/x11vnc") == 0)
    return {"x11vnc", "-display", display, "-rfbport", std::to_string(port), "-localhost", "-nopw", "-forever",
            "-shared", "-quiet"};
  // PollingCycle 1: it looks at the screen as often as it can, its fastest.
  return {"X0tigervnc", "-display", display, "-rfbport", std::to_string(port), "-interface", "127.0.0.1",
          "-SecurityTypes", "None", "-PollingCycle", "1"};
}

// The clock ticking on a thread of its own at its rate from the start; the
// window moves with each tick while `moving` is set.
class Ticker {
 public:
  Ticker(DesktopPicture& desktop, int per_second) : desktop_(desktop) {
    thread_ = std::thread([this, per_second] {
      const uint64_t period_us = 1000000 / static_cast<uint64_t>(per_second);
      const uint64_t start_us = vz::MonotonicUs();
      for (uint64_t tick = 0; !stop_; ++tick) {
        const uint64_t now = vz::MonotonicMs();
        desktop_.ShowTime(now);
        {
          std::lock_guard<std::mutex> hold(lock_);
          shown_.push_back(now);
        }
        if (moving_) desktop_.Step();
        const uint64_t after_us = vz::MonotonicUs();
        tick = std::max(tick, (after_us - start_us) / period_us);
        const uint64_t due_us = start_us + (tick + 1) * period_us;
        vz::SleepMs(static_cast<uint32_t>((due_us - after_us + 999) / 1000));
      }
    });
  }
  ~Ticker() {
    stop_ = true;
    thread_.join();
  }
  std::vector<uint64_t> Shown() {
    std::lock_guard<std::mutex> hold(lock_);
    return shown_;
  }
  void SetMoving(bool moving) { moving_ = moving; }

 private:
  DesktopPicture& desktop_;
  std::mutex lock_;
  std::vector<uint64_t> shown_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> moving_{false};
  std::thread thread_;
};

// What the viewer saw: each update's stamp as read when it was finished.
struct Viewer {
  int stamp_x = 0;
  int stamp_y = 0;
  uint32_t updates = 0;
  std::vector<FrameRead> reads;
  std::vector<std::pair<uint64_t, uint32_t>> seen;  // (when, stamp) at each new stamp
};

void Quiet(const char*, ...) {}

void OnUpdate(rfbClient* client) {
  auto* viewer = static_cast<Viewer*>(rfbClientGetClientData(client, reinterpret_cast<void*>(&OnUpdate)));
  if (viewer == nullptr || client->frameBuffer == nullptr) return;
  ++viewer->updates;
  uint32_t stamp = 0;
  if (!ReadStamp(client->frameBuffer, client->width, client->height, viewer->stamp_x, viewer->stamp_y, &stamp)) return;
  viewer->reads.push_back({viewer->updates, stamp});
  if (viewer->seen.empty() || viewer->seen.back().second != stamp) viewer->seen.push_back({vz::MonotonicMs(), stamp});
}

// Whether the viewer showed a clock time drawn at or after `since_ms`.
bool ShowedTimeSince(const Viewer& viewer, uint64_t since_ms) {
  return !viewer.seen.empty() && viewer.seen.back().second >= static_cast<uint32_t>(since_ms);
}

// The bytes this thread has read (the viewer's socket is the only thing it reads).
uint64_t ThreadReadBytes() {
  std::ifstream io("/proc/self/task/" + std::to_string(vz::ThreadId()) + "/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

uint64_t CpuMs(int pid) {
  vz::ProcessStat stat;
  return vz::ReadProcessStat(pid, &stat) ? stat.cpu_ms : 0;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

struct Row {
  ScreensShown screens;
  double p50 = 0, p95 = 0;
  double server_ms = 0, xserver_ms = 0, kbytes = 0;  // per screen shown
  size_t stamps_seen = 0;  // clock times the viewer showed while measured
};

// The drawing alone, with nobody reading the screen: the X server's CPU per
// change drawn over the same span (every change counts as shown).
bool RunDrawing(const Options& options, Row* row, std::string* why) {
  vz::XvfbServer xvfb;
  if (!xvfb.Start(why, options.width, options.height)) return false;
  std::unique_ptr<DesktopPicture> desktop = DesktopPicture::Open(xvfb.display(), why);
  if (!desktop) return false;
  Ticker ticker(*desktop, options.per_second);
  ticker.SetMoving(true);
  const uint64_t start_ms = vz::MonotonicMs();
  const uint64_t x_before = CpuMs(xvfb.pid());
  vz::SleepMs(static_cast<uint32_t>(options.seconds) * 1000);
  // A starved clock thread may not have drawn yet: wait for its first change.
  auto drawn_since = [&](uint64_t end_ms) {
    size_t drawn = 0;
    for (uint64_t when : ticker.Shown()) drawn += when >= start_ms && when < end_ms ? 1 : 0;
    return drawn;
  };
  vz::WaitFollowingLoad(kStartBudgetMs, 10, [&](int poll_ms) {
    if (drawn_since(UINT64_MAX) > 0) return true;
    vz::SleepMs(static_cast<uint32_t>(poll_ms));
    return false;
  });
  const uint64_t end_ms = vz::MonotonicMs() + 1;
  const uint64_t x_ms = CpuMs(xvfb.pid()) - x_before;
  ticker.SetMoving(false);
  const size_t drawn = drawn_since(end_ms);
  row->screens.drawn = row->screens.shown = drawn;
  row->xserver_ms = static_cast<double>(x_ms) / static_cast<double>(std::max<size_t>(drawn, 1));
  return drawn > 0;
}

// Runs one peer; false (with why) when it could not be measured.
bool RunPeer(const Peer& peer, const Options& options, Row* row, std::string* why) {
  vz::XvfbServer xvfb;
  if (!xvfb.Start(why, options.width, options.height)) return false;
  std::unique_ptr<DesktopPicture> desktop = DesktopPicture::Open(xvfb.display(), why);
  if (!desktop) return false;
  Ticker ticker(*desktop, options.per_second);
  const int port = kFirstPort + std::atoi(xvfb.display().c_str() + 1);
  std::string error;
  // Through a shell that replaces itself with the peer (the same process),
  // so that its banners and notes stay out of the table.
  const std::vector<std::string> words = PeerArguments(peer, xvfb.display(), port);
  std::string command = std::string("exec ") + peer.program;
  for (size_t i = 1; i < words.size(); ++i) command += " '" + words[i] + "'";
  command += " >/dev/null 2>&1";
  const int server = vz::SpawnProcess("/bin/sh", {"sh", "-c", command}, &error);
  if (server <= 0) {
    *why = "cannot start " + std::string(peer.program) + ": " + error;
    return false;
  }
  Viewer viewer;
  rfbClient* client = nullptr;
  vz::LoadFollowingDeadline start(kStartBudgetMs);
  while (client == nullptr && !start.Passed()) {
    client = rfbGetClient(8, 3, 4);
    // B, G, R, X bytes, as the stamp reader and the screen have them.
    client->format.redShift = 16;
    client->format.greenShift = 8;
    client->format.blueShift = 0;
    if (peer.encodings != nullptr) client->appData.encodingsString = peer.encodings;
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = port;
    client->FinishedFrameBufferUpdate = OnUpdate;
    rfbClientSetClientData(client, reinterpret_cast<void*>(&OnUpdate), &viewer);
    int no_arguments = 0;
    if (!rfbInitClient(client, &no_arguments, nullptr)) {  // it frees the client when it fails
      client = nullptr;
      vz::SleepMs(100);
    }
  }
  bool ok = client != nullptr;
  if (!ok) *why = std::string(peer.name) + " took no viewer";
  ok = ok && desktop->StampPlace(&viewer.stamp_x, &viewer.stamp_y);
  // Measured from the first update that shows a stamp drawn after the viewer came.
  const uint64_t joined = vz::MonotonicMs();
  vz::LoadFollowingDeadline caught_up(kStartBudgetMs);
  while (ok && (viewer.seen.empty() || viewer.seen.back().second < static_cast<uint32_t>(joined))) {
    if (caught_up.Passed()) {
      ok = false;
      *why = "the viewer showed no clock time from " + std::string(peer.name);
      break;
    }
    if (WaitForMessage(client, kPollUs) > 0 && !HandleRFBServerMessage(client)) ok = false;
  }
  if (ok) {
    viewer.reads.clear();
    viewer.seen.clear();
    ticker.SetMoving(true);
    const uint64_t start_ms = vz::MonotonicMs();
    const uint64_t server_before = CpuMs(server), x_before = CpuMs(xvfb.pid()), bytes_before = ThreadReadBytes();
    // A smoke run goes on past its span until the viewer shows a time drawn
    // in it: a loaded machine delays the peer, and only a peer that never
    // shows one is at fault.
    vz::LoadFollowingDeadline shown_limit(static_cast<uint64_t>(options.seconds) * 1000 + kStartBudgetMs);
    while (ok && (vz::MonotonicMs() - start_ms < static_cast<uint64_t>(options.seconds) * 1000 ||
                  (options.smoke && !ShowedTimeSince(viewer, start_ms)))) {
      if (options.smoke && shown_limit.Passed()) {
        ok = false;
        *why = "the viewer showed no clock time drawn while measured";
        break;
      }
      if (WaitForMessage(client, kPollUs) > 0 && !HandleRFBServerMessage(client)) {
        ok = false;
        *why = std::string(peer.name) + " ended the viewer's connection";
      }
    }
    const uint64_t end_ms = vz::MonotonicMs();
    const uint64_t server_ms = CpuMs(server) - server_before, x_ms = CpuMs(xvfb.pid()) - x_before;
    const uint64_t bytes = ThreadReadBytes() - bytes_before;
    ticker.SetMoving(false);
    row->screens = CountScreensShown(ticker.Shown(), viewer.reads, start_ms, end_ms, kSettleMs);
    std::vector<double> latencies;
    for (const auto& [when, stamp] : viewer.seen)
      if (stamp >= static_cast<uint32_t>(start_ms)) latencies.push_back(static_cast<double>(static_cast<uint32_t>(when) - stamp));
    row->stamps_seen = latencies.size();
    row->p50 = Percentile(latencies, 0.5);
    row->p95 = Percentile(latencies, 0.95);
    const double shown = static_cast<double>(std::max<size_t>(row->screens.shown, 1));
    row->server_ms = static_cast<double>(server_ms) / shown;
    row->xserver_ms = static_cast<double>(x_ms) / shown;
    row->kbytes = static_cast<double>(bytes) / 1024.0 / shown;
  }
  if (client != nullptr) rfbClientCleanup(client);
  vz::KillProcess(server);
  int code = 0;
  vz::WaitForProcess(server, -1, &code);
  return ok;
}

bool ParseSize(const std::string& text, int* width, int* height) {
  return std::sscanf(text.c_str(), "%dx%d", width, height) == 2 && *width >= 640 && *height >= 480;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vz_vnc_peers [--peer x11vnc|x0vncserver-tight|x0vncserver-zrle|drawing|all] [--seconds S]\n"
               "                    [--changes-per-second N] [--size WxH] [--smoke]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "vz_vnc_peers: the VNC servers' CPU per screen on the main job's drawing, beside the presenter's.\n"
          "usage: vz_vnc_peers [--peer x11vnc|x0vncserver-tight|x0vncserver-zrle|drawing|all] [--seconds S]\n"
          "                    [--changes-per-second N] [--size WxH] [--smoke]\n");
      return 0;
    } else if (arg == "--peer" && has_value) {
      options.peer = argv[++i];
    } else if (arg == "--seconds" && has_value) {
      options.seconds = std::atoi(argv[++i]);
    } else if (arg == "--changes-per-second" && has_value) {
      options.per_second = std::atoi(argv[++i]);
    } else if (arg == "--size" && has_value) {
      if (!ParseSize(argv[++i], &options.width, &options.height)) return Usage();
    } else if (arg == "--smoke") {
      options.smoke = true;
      options.seconds = 1;
    } else {
      return Usage();
    }
  }
  if (options.seconds <= 0 || options.per_second <= 0 || options.per_second > 1000) return Usage();
  rfbClientLog = Quiet;
  rfbClientErr = Quiet;
  std::printf("%d changes a second, %dx%d, %d s a peer\n", options.per_second, options.width, options.height,
              options.seconds);
  std::printf("| peer | screens shown of drawn | latency p50 / p95 | server CPU per screen shown | "
              "X server CPU per screen | bytes per screen |\n|---|---|---|---|---|---|\n");
  int failed = 0, ran = 0;
  for (const Peer& peer : kPeers) {
    if (options.peer != "all" && options.peer != peer.name) continue;
    if (peer.program == nullptr) {
      ++ran;
      Row row;
      std::string why;
      if (!RunDrawing(options, &row, &why)) {
        std::printf("| %s | failed: %s | | | | |\n", peer.name, why.empty() ? "nothing drawn" : why.c_str());
        ++failed;
        continue;
      }
      std::printf("| %s (no server) | %zu drawn | | | %.2f ms | |\n", peer.name, row.screens.drawn, row.xserver_ms);
      std::fflush(stdout);
      continue;
    }
    if (std::ifstream(peer.program).fail()) {
      std::printf("| %s | not installed | | | | |\n", peer.name);
      continue;
    }
    ++ran;
    Row row;
    std::string why;
    if (!RunPeer(peer, options, &row, &why)) {
      std::printf("| %s | failed: %s | | | | |\n", peer.name, why.c_str());
      ++failed;
      continue;
    }
    const double share = row.screens.drawn > 0 ? 100.0 * static_cast<double>(row.screens.shown) /
                                                     static_cast<double>(row.screens.drawn)
                                               : 0;
    std::printf("| %s | %zu of %zu (%.0f %%) | %.0f / %.0f ms | %.2f ms | %.2f ms | %.1f KB |\n", peer.name,
                row.screens.shown, row.screens.drawn, share, row.p50, row.p95, row.server_ms, row.xserver_ms,
                row.kbytes);
    std::fflush(stdout);

  }
  if (ran == 0 && options.peer != "all") return Usage();
  return failed == 0 ? 0 : 1;
}
