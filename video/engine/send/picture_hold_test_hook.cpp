/*
 * Implements the one-picture hold as a state machine under one mutex. HoldNext arms it; the first
 * data thread reaching WaitIfHeld takes it and blocks. LetGo, or ChannelStopping from that
 * channel, lets it go, after which the waiter returns it to off. LetGo on a hold not yet taken
 * disarms it.
 */
#include "video/engine/send/picture_hold_test_hook.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace picture_hold_test_hook {
namespace {

enum class State { kOff, kArmed, kHolding, kLetGo };

struct Hold {
  std::mutex lock;
  std::condition_variable changed;
  State state = State::kOff;
  const void* channel = nullptr;  // whose picture waits
};

Hold& TheHold() {
  static Hold hold;
  return hold;
}

// Off the lock, so that channels pay nothing while no test holds.
std::atomic<bool> g_in_use{false};

}  // namespace

void HoldNext() {
  Hold& hold = TheHold();
  std::lock_guard<std::mutex> guard(hold.lock);
  if (hold.state != State::kOff) return;
  hold.state = State::kArmed;
  g_in_use = true;
}

bool Held() {
  Hold& hold = TheHold();
  std::lock_guard<std::mutex> guard(hold.lock);
  return hold.state == State::kHolding;
}

void LetGo() {
  Hold& hold = TheHold();
  std::lock_guard<std::mutex> guard(hold.lock);
  if (hold.state == State::kHolding) hold.state = State::kLetGo;
  if (hold.state == State::kArmed) {
    hold.state = State::kOff;
    g_in_use = false;
  }
  hold.changed.notify_all();
}

void WaitIfHeld(const void* channel) {
  // The atomic is set only while armed or holding, so channels skip the mutex otherwise.
  if (!g_in_use.load()) return;
  Hold& hold = TheHold();
  std::unique_lock<std::mutex> guard(hold.lock);
  if (hold.state != State::kArmed) return;
  hold.state = State::kHolding;
  hold.channel = channel;
  // The waiter itself resets the hold, so a new HoldNext succeeds only after it has left.
  hold.changed.wait(guard, [&hold] { return hold.state == State::kLetGo; });
  hold.state = State::kOff;
  hold.channel = nullptr;
  g_in_use = false;
}

void ChannelStopping(const void* channel) {
  if (!g_in_use.load()) return;
  Hold& hold = TheHold();
  std::lock_guard<std::mutex> guard(hold.lock);
  if (hold.state != State::kHolding || hold.channel != channel) return;
  hold.state = State::kLetGo;
  hold.changed.notify_all();
}

}  // namespace picture_hold_test_hook
