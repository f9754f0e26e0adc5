#pragma once
// The remote-control rule of a sharing session, as the relay enforces it:
// input (a command of a type the protocol gives no other meaning: mouse
// and keyboard events) passes only from the member the presenter granted
// control to. The member its GIVE_CONTROL names holds control until the
// presenter's STOP_CONTROL to it (or to no one), the holder's
// RELEASE_CONTROL, or the end of the presentation (a new presenter's or a
// STOP: Clear). Input from any other member is dropped (counted, logged
// within a budget): the presenter would refuse it, each refusal costing
// its UI thread and an answer. Requests, answers, annotation and the
// presenter's own commands pass as they are.
//
// Threads: not thread-safe; the sharing role's (the hub's caller).
#include <cstdint>
#include <string>

#include "outside/vzwire/relay/meeting_hub.h"

namespace vzrelay {

class RemoteControl {
 public:
  // Whether a command of `type` addressed to `addressee` (empty: none)
  // from `from` passes; notes who holds control from the presenter's
  // grants and stops and the holder's release.
  bool Allows(const Session& session, const Member& from, bool from_presenter, uint64_t type,
              const std::string& addressee);
  // The presentation ended, or another presenter's began: no one holds control.
  void Clear() { controller_.clear(); }
  // Whether a command of `type` carries remote mouse or keyboard input:
  // every type the protocol gives no other meaning does.
  static bool IsControlInput(uint64_t type);

 private:
  std::string controller_;  // the roster id the presenter gave remote control to, if any
  uint64_t input_dropped_ = 0;
};

}  // namespace vzrelay
