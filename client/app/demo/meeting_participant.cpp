/*
 * Runs one participant's vzbridge with its folders moved into a sandbox, and keeps its output
 * drained by a reader thread. The reader notes VelzarHub's pid and any start failure from log
 * lines, and queues the type of every other message, waking waiters on `arrived_` under `lock_`.
 * Waits take types off that queue in order. `ended_` marks the end of the output so that waits
 * stop early. The expected order is PrepareSandbox, Start, then Send and the waits; ending is the
 * stop request then WaitEnd, or Kill on a failed run.
 */
#include "client/app/demo/meeting_participant.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "platform/clock.h"
#include "platform/load_following_deadline_testlib.h"
#include "platform/process.h"
#include "platform/process_stat.h"

// `name_` is declared before `session_`, so it already holds the moved-in name when the session's
// label is built from it.
MeetingParticipant::MeetingParticipant(std::string name, std::string sandbox, std::FILE* transcript)
    : name_(std::move(name)), sandbox_(std::move(sandbox)), session_(transcript, name_ + " extension", false) {}

MeetingParticipant::~MeetingParticipant() {
  // The reader leaves its loop only when the output ends, so the programs are killed first;
  // otherwise the join could wait on programs still running.
  Kill();
  if (reader_.joinable()) reader_.join();
}

bool MeetingParticipant::PrepareSandbox() {
  std::error_code error;
  // Its error is ignored, since a sandbox that does not exist yet is the usual case.
  std::filesystem::remove_all(sandbox_, error);
  for (const char* sub : {"run", "config", "data", "cache", "home"}) {
    std::filesystem::create_directories(sandbox_ + "/" + sub, error);
    if (error) return false;
    std::filesystem::permissions(sandbox_ + "/" + sub, std::filesystem::perms::owner_all, error);
  }
  return true;
}

bool MeetingParticipant::Start(const std::string& bridge, const std::vector<std::string>& extra) {
  std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + sandbox_ + "/run",
                                          "XDG_CONFIG_HOME=" + sandbox_ + "/config",
                                          "XDG_DATA_HOME=" + sandbox_ + "/data",
                                          // The GL driver's shader cache follows XDG_CACHE_HOME, else
                                          // the user's real home folder, whatever HOME says.
                                          "XDG_CACHE_HOME=" + sandbox_ + "/cache", "HOME=" + sandbox_ + "/home"};
  // The caller's entries come after the sandbox's folders.
  environment.insert(environment.end(), extra.begin(), extra.end());
  if (!session_.Start(bridge, environment)) return false;
  bridge_pid_ = session_.HostPid();
  // Started only once the session is up; the destructor joins it.
  reader_ = std::thread([this] { ReadAll(); });
  return true;
}

void MeetingParticipant::ReadAll() {
  static const std::regex started("start application success, pid \\[(\\d+)\\]");
  // vzbridge's own line on a start that could not go on (its cause).
  static const std::regex start_failed("\\[host\\] start failed: ([^\"]*)");
  for (;;) {
    std::string message;
    bool ended = false;
    // A 1000 ms receive that finds nothing just loops. Only the end of the output stops the
    // reader, and waking the waiters then lets them return false at once rather than at their
    // limit.
    if (!session_.Receive(&message, 1000, &ended)) {
      if (!ended) continue;
      std::lock_guard<std::mutex> hold(lock_);
      ended_ = true;
      arrived_.notify_all();
      return;
    }
    std::smatch match;
    std::lock_guard<std::mutex> hold(lock_);
    // Checked before the type filter, so log lines still count. Only the first match is kept:
    // "start application success, pid [4194305]" gives 4194305.
    if (hub_pid_ <= 0 && std::regex_search(message, match, started)) hub_pid_ = std::atoi(match[1].str().c_str());
    // The cause runs up to the next double quote, which is where the JSON string holding it ends;
    // only the first failure is kept.
    if (start_failure_.empty() && std::regex_search(message, match, start_failed)) start_failure_ = match[1].str();
    const std::string type = MessageType(message);
    // Log lines and untyped messages are neither queued, nor seen, nor timed.
    if (type.empty() || type == "MEET_APP_LOG") continue;
    if (type == timed_type_) arrivals_.push_back(vz::MonotonicMs());
    types_.push_back(type);
    seen_.push_back(type);
    arrived_.notify_all();
  }
}

std::string MeetingParticipant::StartFailure() {
  std::lock_guard<std::mutex> hold(lock_);
  return start_failure_;
}

void MeetingParticipant::Send(const std::string& message) {
  if (!session_.Send(message)) std::printf("(%s: could not write the message to vzbridge)\n", name_.c_str());
}

bool MeetingParticipant::WaitFor(const std::string& type, int timeout_ms) {
  std::unique_lock<std::mutex> hold(lock_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Each type passed on the way is dropped, so it cannot be waited for later. The queue is
    // drained before `ended_` is checked, so a message that came before the end is still found.
    while (!types_.empty()) {
      const std::string next = types_.front();
      types_.pop_front();
      if (next == type) return true;
    }
    if (ended_) return false;
    // The deadline is fixed before the loop, so spurious wakes do not stretch it; messages still
    // queued at the time-out get one more pass.
    if (arrived_.wait_until(hold, deadline) == std::cv_status::timeout && types_.empty()) return false;
  }
}

namespace {

// How often a wait for a message or for vzbridge's end looks at its limit.
constexpr int kLimitPollMs = 500;

}  // namespace

bool MeetingParticipant::WaitForFollowingLoad(const std::string& type, int budget_ms) {
  // A negative budget becomes 0, which still allows one 500 ms wait before the limit counts as
  // passed.
  vz::LoadFollowingDeadline limit(static_cast<uint64_t>(budget_ms > 0 ? budget_ms : 0));
  for (;;) {
    // Short waits let the limit and the program's end be looked at between them.
    if (WaitFor(type, kLimitPollMs)) return true;
    if (!Alive() || limit.Passed()) return false;
  }
}

bool MeetingParticipant::Alive() {
  std::lock_guard<std::mutex> hold(lock_);
  return !ended_;
}

bool MeetingParticipant::SawForTesting(const std::string& type) {
  std::lock_guard<std::mutex> hold(lock_);
  return std::find(seen_.begin(), seen_.end(), type) != seen_.end();
}

void MeetingParticipant::TimeArrivals(const std::string& type) {
  std::lock_guard<std::mutex> hold(lock_);
  timed_type_ = type;
  arrivals_.clear();
}

std::vector<uint64_t> MeetingParticipant::Arrivals() {
  std::lock_guard<std::mutex> hold(lock_);
  return arrivals_;
}

bool MeetingParticipant::WaitEnd(int budget_ms, std::string* why) {
  const auto budget = static_cast<uint64_t>(budget_ms > 0 ? budget_ms : 0);
  int exit_code = -1;
  // `exit_code` stays -1 unless WaitHostEnd reports one.
  if (!vz::WaitFollowingLoad(budget, kLimitPollMs, [&](int poll) { return session_.WaitHostEnd(poll, &exit_code); })) {
    *why = name_ + "'s vzbridge did not end after the stop request";
    return false;
  }
  if (exit_code != 0) {
    *why = name_ + "'s vzbridge ended with exit code " + std::to_string(exit_code);
    return false;
  }
  // VelzarHub is vzbridge's child, not ours: it has ended once it is gone
  // or is a zombie waiting for whoever inherited it.
  vz::LoadFollowingDeadline hub_limit(budget);
  vz::ProcessStat stat;
  const int hub = hub_pid_;
  // A pid never noted, or a process whose state cannot be read, counts as ended; otherwise the
  // state is polled every 20 ms.
  while (hub > 0 && vz::ReadProcessStat(hub, &stat) && stat.state != 'Z' && stat.state != 'X') {
    if (hub_limit.Passed()) {
      *why = name_ + "'s VelzarHub (process " + std::to_string(hub) + ") did not end after the stop";
      return false;
    }
    vz::SleepMs(20);
  }
  return true;
}

void MeetingParticipant::Kill() {
  vz::ProcessStat stat;
  const int hub = hub_pid_;
  // Zombies are skipped, since they have already ended.
  if (hub > 0 && vz::ReadProcessStat(hub, &stat) && stat.state != 'Z') vz::KillProcess(hub);
  if (bridge_pid_ > 0 && vz::ReadProcessStat(bridge_pid_, &stat) && stat.state != 'Z') vz::KillProcess(bridge_pid_);
}

std::string MeetingParticipant::HubLog() const {
  // Before the pid is noted, the name holds -1.
  return sandbox_ + "/run/velzar/vzmeet-app." + std::to_string(hub_pid_.load()) + ".log";
}

std::string MeetingParticipant::BridgeLog() const {
  return sandbox_ + "/run/velzar/vzmeet-app." + std::to_string(bridge_pid_) + ".log";
}

bool StopParticipants(const std::vector<MeetingParticipant*>& participants, int budget_ms,
                      MeetingParticipant** failed, std::string* why) {
  // Every stop request goes out before any wait, so the participants stop side by side. The first
  // one that fails returns, and those after it are not waited for.
  for (MeetingParticipant* participant : participants) participant->Send("{\"type\":\"MEET_APP_REQUEST_STOP\"}");
  for (MeetingParticipant* participant : participants) {
    if (!participant->WaitEnd(budget_ms, why)) {
      *failed = participant;
      return false;
    }
  }
  return true;
}
