#include "platform/ui/xvfb_testlib.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/load_following_deadline_testlib.h"

namespace vz {

namespace {
const char* const kXvfbPaths[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
// How long the server may take to say it is ready, as an idle machine
// counts it: a loaded machine stretches it as it slows the server's start
// (LoadFollowingDeadline).
constexpr uint64_t kReadyMs = 10000;
// How often the wait for it looks at its limit.
constexpr int kReadyPollMs = 100;
constexpr char kXephyrPath[] = "/usr/bin/Xephyr";

// Starts an X server that writes its display number to descriptor 3 when
// ready (-displayfd 3), with DISPLAY set to `host_display` when given.

bool StartXServer(const char* path, const std::vector<std::string>& args, const std::string& host_display,
                  int* pid_out, std::string* display, std::string* why) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *why = "pipe failed";
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    *why = "fork failed";
    return false;
  }
  if (pid == 0) {
    // The server writes its display number to this descriptor when ready.
    dup2(fds[1], 3);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    if (!host_display.empty()) setenv("DISPLAY", host_display.c_str(), 1);
    execv(path, argv.data());
    _exit(127);
  }
  close(fds[1]);
  *pid_out = pid;
  std::string number;
  LoadFollowingDeadline limit(kReadyMs);
  while (!limit.Passed()) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, kReadyPollMs) <= 0) continue;
    char c = 0;
    const ssize_t got = read(fds[0], &c, 1);
    if (got <= 0) break;
    if (c == '\n') {
      close(fds[0]);
      *display = ":" + number;
      return true;
    }
    number.push_back(c);
  }
  close(fds[0]);
  *why = std::string(args.front()) + " did not start";
  return false;
}

void StopXServer(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10000);
  }
}

}  // namespace

bool XvfbServer::Start(std::string* why, int width, int height) {
  const char* path = nullptr;
  for (const char* candidate : kXvfbPaths) {
    if (access(candidate, X_OK) == 0) path = candidate;
  }
  if (path == nullptr) {
    *why = "Xvfb is not installed (apt-get install xvfb); display tests skipped";
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  return StartXServer(path, {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, "",
                      &pid_, &display_, why);
}

bool XvfbServer::StartWithHeads(std::string* why, const std::vector<Size>& heads) {
  if (heads.size() < 2) return Start(why, heads.empty() ? 1280 : heads[0].width, heads.empty() ? 1024 : heads[0].height);
  if (access(kXephyrPath, X_OK) != 0) {
    *why = "Xephyr is not installed (apt-get install xserver-xephyr); the monitors' tests skipped";
    return false;
  }
  // The host shows the heads side by side.
  int width = 0, height = 0;
  for (const Size& head : heads) {
    width += head.width;
    height = head.height > height ? head.height : height;
  }
  if (!Start(why, width, height)) return false;
  std::vector<std::string> args = {"Xephyr", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "+xinerama"};
  for (const Size& head : heads) {
    args.emplace_back("-screen");
    args.push_back(std::to_string(head.width) + "x" + std::to_string(head.height));
  }
  host_pid_ = pid_;
  host_display_ = display_;
  pid_ = -1;
  return StartXServer(kXephyrPath, args, host_display_, &pid_, &display_, why);
}

XvfbServer::~XvfbServer() {
  StopXServer(pid_);
  StopXServer(host_pid_);
}

}  // namespace vz

#include "platform/ui/display_test_env_testlib.h"

namespace vz {

DisplayTestEnv::DisplayTestEnv() { available_ = server_.Start(&why_); }

DisplayTestEnv& DisplayTestEnv::Get() {
  static DisplayTestEnv* env = new DisplayTestEnv();  // stopped by a test's atexit below
  static bool registered = [] {
    atexit([] { delete env; });
    return true;
  }();
  (void)registered;
  return *env;
}

bool DisplayTestEnv::RunUntil(RunLoop& loop, const std::function<bool()>& done, int timeout_ms) {
  // done() is asked once per tick and its answer kept: a condition that
  // holds one moment (a grab of a window the manager is reparenting) may
  // not hold at a second asking, and the first yes is what counts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool met = done();
  if (met) return true;
  loop.StartTimer(this, 1, 10, [&] {
    met = done();
    if (met || std::chrono::steady_clock::now() > deadline) loop.Quit();
  });
  loop.Run();
  loop.KillTimer(this, 1);
  return met;
}

bool DisplayTestEnv::HoldsFor(RunLoop& loop, const std::function<bool()>& holds, int duration_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms);
  bool held = holds();
  if (!held) return false;
  loop.StartTimer(this, 2, 50, [&] {
    held = holds();
    if (!held || std::chrono::steady_clock::now() > end) loop.Quit();
  });
  loop.Run();
  loop.KillTimer(this, 2);
  return held;
}

}  // namespace vz
